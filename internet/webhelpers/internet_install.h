// Installs the HTTP helpers where lower subsystems wait for them: the online update's page
// fetch and size request, the internet book storage's title download and the spoken
// messages' URL streams.
#pragma once

void internetInstallServices();
