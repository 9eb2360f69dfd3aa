// A real nginx for one test or benchmark, on 127.0.0.1 only: plain HTTP/1.1 on one
// ephemeral port, HTTPS with HTTP/2 on another (certificate for 127.0.0.1 and localhost
// signed by a CA that openssl makes for this run), and a third HTTPS port whose
// certificate names another host. It serves a folder the caller fills and logs every
// request with the body bytes it sent. The owner destroys it, which stops nginx by its
// pid and removes its folders.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vht::test {

// One request as nginx logged it.
struct AccessLogEntry {
  int status = 0;
  int64_t bytes = 0;        // body bytes sent, also of an aborted transfer
  bool completed = false;   // false when the client went away before the end
  std::string method;
  std::string path;         // decoded, without the query: "/tree/game/TARN.exe"
  std::string range;        // the Range header, "-" without one
  int64_t connection = 0;   // nginx's serial number of the connection that carried it
  std::string protocol;     // "HTTP/1.1", "HTTP/2.0"
};

class NginxServer {
 public:
  NginxServer();
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // Starts nginx and waits until it accepts connections; false with a reason otherwise.
  bool Start(std::string* error);
  // Before Start: the plain HTTP port's socket send buffer, so that what the log counts
  // as sent is at most this much ahead of what a slow client has read. The system's
  // own grows to megabytes.
  void SetSendBufferBytes(int bytes) { sendBufferBytes_ = bytes; }

  // The folder served at "/".
  const std::string& root() const { return root_; }
  // Writes a file below root(), creating its folders.
  std::string Write(const std::string& relative, const std::string& content) const;

  std::string HttpUrl() const;       // "http://127.0.0.1:<port>/"
  std::string HttpsUrl() const;      // "https://127.0.0.1:<port>/", HTTP/2 offered
  // Below HttpsUrl(), "to-http/<path>" answers with a redirect to HttpUrl() + <path>.
  std::string WrongNameUrl() const;  // HTTPS with a certificate for another host name
  // The CA bundle that makes HttpsUrl() trusted.
  const std::string& CaFile() const { return caFile_; }

  // Every request logged so far, in the order nginx finished them. Call it once no
  // client of the test is running: it waits (up to 10 s) until nginx holds no
  // connection, so that transfers cut off by a dying client are logged too.
  std::vector<AccessLogEntry> SettledAccessLog() const;
  pid_t pid() const { return pid_; }

 private:
  bool MakeCertificates(std::string* error);
  bool WriteConfig(std::string* error);
  bool Launch(std::string* error);
  void Stop();
  // The number of open connections nginx reports, the asking one included; -1 when
  // it cannot be asked.
  int ActiveConnections() const;
  std::string SendBufferOption() const;

  std::string folder_;  // config, logs, certificates, temp paths
  std::string root_;
  std::string caFile_;
  int httpPort_ = 0;
  int httpsPort_ = 0;
  int wrongNamePort_ = 0;
  pid_t pid_ = -1;
  int sendBufferBytes_ = 0;
};

}  // namespace vht::test
