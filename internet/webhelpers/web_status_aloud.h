// How the nodes speak a request that failed: the server's status when there was one, a plain
// error when the transfer itself failed.
#pragma once

// "Server error" and the status, then a pause so that what follows is not run into it.
void AloudServerStatus(long status);

// As AloudServerStatus for a status the server sent; a plain error for status 0 (no answer).
void AloudWebFailure(long status);
