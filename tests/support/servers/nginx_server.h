// A real nginx for one test or benchmark, on 127.0.0.1 only: plain HTTP/1.1 on one
// ephemeral port, HTTPS with HTTP/2 on another (certificate for 127.0.0.1 and localhost
// signed by a CA that openssl makes for this run), and a third HTTPS port whose
// certificate names another host. It serves a folder the caller fills. The owner
// destroys it, which stops nginx by its pid and removes its folders.
#pragma once

#include <sys/types.h>

#include <string>

namespace vht::test {

class NginxServer {
 public:
  NginxServer();
  ~NginxServer();
  NginxServer(const NginxServer&) = delete;
  NginxServer& operator=(const NginxServer&) = delete;

  // Starts nginx and waits until it accepts connections; false with a reason otherwise.
  bool Start(std::string* error);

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
  pid_t pid() const { return pid_; }

 private:
  bool MakeCertificates(std::string* error);
  bool WriteConfig(std::string* error);
  bool Launch(std::string* error);
  void Stop();

  std::string folder_;  // config, logs, certificates, temp paths
  std::string root_;
  std::string caFile_;
  int httpPort_ = 0;
  int httpsPort_ = 0;
  int wrongNamePort_ = 0;
  pid_t pid_ = -1;
};

}  // namespace vht::test
