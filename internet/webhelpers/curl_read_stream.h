// A readable stream over a local file or a URL. A URL is downloaded through a curl multi
// handle of its own, and only while a read waits for data: each read performs the transfer
// until the bytes it wants are buffered (or 30 s of program time pass), so the buffer stays
// near the size of one read. Older streaming servers answer with the status line "ICY 200 OK"
// (and some with no status line at all); both are taken as an answer.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <string>

enum eCurlStreamKind { eCurlStreamFile = 1, eCurlStreamUrl = 2 };

struct CurlReadStream {
  int kind = 0;
  FILE* file = nullptr;
  CURL* easy = nullptr;
  CURLM* multi = nullptr;
  curl_slist* statusAliases = nullptr;  // the ICY status line taken as "200 OK"; freed on close
  std::string buffer;    // received and not read yet
  int running = 0;       // the multi handle still has a transfer running
  std::atomic<bool> aborted{false};  // curlStreamAbort: a waiting read gives up at once
};

// A stream of the local file (device path, Windows-1251) when the text has no URL scheme and
// opens with `mode`, else of the URL; null when the URL gave no data and its transfer ended at the first perform.
CurlReadStream* curlStreamOpen(const char* urlOrPath, const char* mode, const char* userAgent);

// Up to size x count bytes into `buffer`; the number of whole items read, 0 at the end, after
// a 30 s wait without the bytes or after curlStreamAbort.
size_t curlStreamRead(void* buffer, size_t size, size_t count, CurlReadStream* stream);

// Ends the transfer or closes the file and frees the stream; 0, or -1 for a stream of an
// unknown kind.
int curlStreamClose(CurlReadStream* stream);

// Makes a read waiting on another thread give up at once; later reads give 0. Safe to call
// from any thread while the stream lives.
void curlStreamAbort(CurlReadStream* stream);

// Waits until the answer's first `bytes` are buffered or its transfer ends (or 30 s of program
// time pass): true when data came with an HTTP status below 400, or with no status at all as
// the oldest servers send; false for a refused, failed or empty answer or an HTTP error. A
// local file is always answered.
bool curlStreamAnswered(CurlReadStream* stream, size_t bytes);

// The Content-Type of the answer ("" when none was given, or for a local file).
std::string curlStreamContentType(CurlReadStream* stream);

// Reads the whole answer into `body` when it ends within `limit` bytes; false when it goes on
// past the limit or stops waiting for data. What was read stays consumed.
bool curlStreamReadAll(CurlReadStream* stream, size_t limit, std::string& body);

// Performs the transfer until `wanted` bytes are buffered or it ends: 0 when there was
// nothing to do, 1 done, -1 after 30 s of program time (or an abort) without them.
int fill_buffer(CurlReadStream* stream, size_t wanted);

// Reads waiting for data in fill_buffer right now, over all streams; for tests and logs.
int curlStreamWaitingReads();

// The write callback of the stream's transfer: appends the bytes; what does not fit below
// the in-memory limit is dropped.
size_t curlStreamWriteCallback(char* data, size_t size, size_t count, void* user);
