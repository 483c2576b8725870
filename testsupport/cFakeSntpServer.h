// An SNTP server on 127.0.0.1 for tests of network time: answers each request with the host's
// UTC clock moved by a chosen offset, or misbehaves as chosen (a short reply, a reply from
// another port, none at all, a reply in client mode). Runs on its own thread until destroyed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class cFakeSntpServer {
public:
  enum eBehaviour {
    eAnswer,            // a 48-byte server reply
    eAnswerShort,       // the same reply cut to 47 bytes
    eAnswerOtherPort,   // the reply, sent from another port of the same address
    eAnswerNothing,     // the request is read and left unanswered
    eAnswerClientMode,  // the reply with mode 3 (client) in place of 4 (server)
  };

  cFakeSntpServer();
  ~cFakeSntpServer();
  cFakeSntpServer(const cFakeSntpServer&) = delete;
  cFakeSntpServer& operator=(const cFakeSntpServer&) = delete;

  // Whether both sockets are bound and the thread runs.
  bool running() const;
  int port() const;
  // "127.0.0.1:<port>", as the SNTP server row of the service address table takes it.
  std::string address() const;

  // Reference time minus the host's clock, in milliseconds, for later replies.
  void setOffsetMs(int64_t offsetMs);
  void setBehaviour(eBehaviour behaviour);

  // The datagrams received so far, whatever sent them.
  size_t requestCount() const;

  // The client requests (48 bytes, mode 3, no originate timestamp) received so far whose transmit
  // timestamp lies in [fromMicros, toMicros] of the host's UTC clock: those a test can put down to
  // a call it made in that span. Another program's datagram that lands on this port (a port it
  // was given and lost, a reply to a socket long closed) is not among them.
  size_t clientRequestsBetween(int64_t fromMicros, int64_t toMicros) const;

  // Returns once every datagram that reached the port before the call has been handled, so that
  // a count read after it misses none; false when the server's thread did not get to it in
  // `boundMs` milliseconds of host time.
  bool drain(int64_t boundMs) const;

private:
  struct sState;
  std::unique_ptr<sState> m_state;
};
