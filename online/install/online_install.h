#pragma once

// Makes the online services reachable from the layers below them: their node classes join the
// table of catalogue link types. Called once at start-up.
void onlineInstallServices();
