// How the nodes speak a request that failed: the server's status when there was one, a plain
// error when the transfer itself failed.
#pragma once

#include <curl/curl.h>

// "Server error" and the status, then a pause so that what follows is not run into it.
void AloudServerStatus(long status);

// As AloudServerStatus for a status the server sent; a plain error for status 0 (no answer).
void AloudWebFailure(long status);

// How a download into a file (GetWebFile) that did not succeed ended: cancelled for 499, the
// transfer's own error (a stall is a timeout) when it failed or was cut short, else as
// AloudServerStatus.
void AloudWebFileFailure(long status, CURLcode result);
