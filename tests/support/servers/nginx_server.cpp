/*
 * Runs a private nginx on three loopback ports for tests. The constructor makes a temporary folder
 * with a served root. Start creates a throwaway CA and two leaf certificates with openssl. It then
 * writes a config for a plain HTTP port, an HTTPS port with HTTP/2, and an HTTPS port whose
 * certificate names another host, launches nginx and waits until all three ports accept. Write
 * places content under the root. SettledAccessLog waits for connections to drain via the status
 * page, then parses the tab-separated access log. Stop and the destructor end the process; the
 * destructor also deletes the folder.
 */
#include "servers/nginx_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "servers/child_process.h"
#include "support/path_guard/path_guard.h"

namespace vht::test {
namespace fs = std::filesystem;

namespace {

constexpr int kLaunchAttempts = 3;
constexpr int kReadyChecks = 400;
constexpr auto kReadyCheckPause = std::chrono::milliseconds(5);
constexpr int kSettleChecks = 2000;
// Served by nginx's status module on the plain HTTP port; not logged.
constexpr char kStatusPath[] = "/.nginx-status";

// A port on 127.0.0.1 that was free a moment ago.
int FreeLoopbackPort() {
  // Binding port 0 lets the kernel choose. The socket is closed before nginx binds, so another
  // process can take the port in between, and Start's retries absorb that. Returns 0 on failure.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

bool Accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// Sends `request` to 127.0.0.1:`port` and reads the answer until nginx closes.
std::string Exchange(int port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return "";
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  std::string answer;
  // MSG_NOSIGNAL turns a closed peer into an error rather than SIGPIPE. A failed connect or a
  // partial send gives an empty answer.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, n);
  }
  ::close(fd);
  return answer;
}

std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  // n tabs give n + 1 fields, keeping empty ones: "a\t\tb" gives a, an empty field, and b.
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
    fields.push_back(line.substr(start, tab - start));
  }
  fields.push_back(line.substr(start));
  return fields;
}

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A key and a certificate for `names` (subjectAltName entries) signed by the CA.
bool MakeLeaf(const std::string& folder, const std::string& name, const std::string& names,
              const std::string& log) {
  std::string key = folder + "/" + name + ".key", csr = folder + "/" + name + ".csr";
  std::string ext = folder + "/" + name + ".ext";
  // The extension file carries the subjectAltName list into the signed certificate. The key is
  // P-256 and unencrypted, and the certificate is valid for 2 days. -CAcreateserial lets openssl
  // create the serial file beside the CA on first use.
  return WriteText(ext, "subjectAltName=" + names + "\n") &&
         RunProgram({"openssl", "req", "-newkey", "ec", "-pkeyopt",
                     "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", key, "-out", csr,
                     "-subj", "/CN=" + name},
                    log) &&
         RunProgram({"openssl", "x509", "-req", "-in", csr, "-CA", folder + "/ca.pem", "-CAkey",
                     folder + "/ca.key", "-CAcreateserial", "-days", "2", "-extfile", ext, "-out",
                     folder + "/" + name + ".pem"},
                    log);
}

}  // namespace

NginxServer::NginxServer() {
  std::string pattern = (fs::temp_directory_path() / "vht-nginx-XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place. On failure folder_ stays empty and Start refuses to run.
  if (::mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
  AllowFixtureFolder(folder_);
  root_ = folder_ + "/www";
  caFile_ = folder_ + "/ca.pem";
  std::error_code ec;
  fs::create_directories(root_, ec);
  fs::create_directories(folder_ + "/temp", ec);
}

NginxServer::~NginxServer() {
  Stop();
  ForgetFixtureFolder(folder_);
  std::error_code ec;
  if (!folder_.empty()) fs::remove_all(folder_, ec);
}

std::string NginxServer::Write(const std::string& relative, const std::string& content) const {
  fs::path full = fs::path(root_) / relative;
  std::error_code ec;
  fs::create_directories(full.parent_path(), ec);
  WriteText(full.string(), content);
  return full.string();
}

std::string NginxServer::HttpUrl() const {
  return "http://127.0.0.1:" + std::to_string(httpPort_) + "/";
}

std::string NginxServer::HttpsUrl() const {
  return "https://127.0.0.1:" + std::to_string(httpsPort_) + "/";
}

std::string NginxServer::WrongNameUrl() const {
  return "https://127.0.0.1:" + std::to_string(wrongNamePort_) + "/";
}

bool NginxServer::Start(std::string* error) {
  if (folder_.empty()) {
    *error = "no temporary folder";
    return false;
  }
  // Certificates are made once. Each launch attempt draws three fresh ports and rewrites the
  // config, so a port taken since it was chosen costs only one attempt.
  if (!MakeCertificates(error)) return false;
  for (int attempt = 0; attempt < kLaunchAttempts; ++attempt) {
    httpPort_ = FreeLoopbackPort();
    httpsPort_ = FreeLoopbackPort();
    wrongNamePort_ = FreeLoopbackPort();
    if (WriteConfig(error) && Launch(error)) return true;
  }
  return false;
}

bool NginxServer::MakeCertificates(std::string* error) {
  std::string log = folder_ + "/openssl.log";
  bool ok = RunProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", folder_ + "/ca.key",
                        "-out", caFile_, "-days", "2", "-subj", "/CN=vht-test-ca", "-addext",
                        "basicConstraints=critical,CA:TRUE", "-addext",
                        "keyUsage=critical,keyCertSign,cRLSign"},
                       log) &&
            MakeLeaf(folder_, "server", "IP:127.0.0.1,DNS:localhost", log) &&
            MakeLeaf(folder_, "othername", "DNS:other.invalid", log);
  if (!ok) *error = "openssl failed: " + ReadText(log);
  return ok;
}

bool NginxServer::WriteConfig(std::string* error) {
  const std::string& f = folder_;
  auto tls = [&](const std::string& name) {
    return "    ssl_certificate " + f + "/" + name + ".pem;\n    ssl_certificate_key " + f + "/" +
           name + ".key;\n";
  };
  // daemon off and master_process off keep nginx as the single spawned process, so pid_ is the
  // server that Stop signals and reaps. Temp paths, the pid file and the logs stay in the folder
  // and are removed with it.
  std::string conf =
      "daemon off;\nmaster_process off;\nworker_processes 1;\npid " + f + "/nginx.pid;\n" +
      "error_log " + f + "/error.log warn;\n" +
      "events { worker_connections 1024; }\n"
      "http {\n"
      // One tab-separated line per request, written when nginx is done with it; an
      // aborted transfer is logged with the bytes it got out and no completion mark.
      "  log_format vht '$status\\t$body_bytes_sent\\t$request_completion\\t$request_method\\t"
      "$uri\\t$http_range\\t$connection\\t$server_protocol';\n"
      "  access_log " + f + "/access.log vht;\n  default_type application/octet-stream;\n"
      "  sendfile on;\n  tcp_nopush on;\n  keepalive_requests 100000;\n"
      "  client_body_temp_path " + f + "/temp/body;\n  proxy_temp_path " + f + "/temp/proxy;\n"
      "  fastcgi_temp_path " + f + "/temp/fastcgi;\n  uwsgi_temp_path " + f + "/temp/uwsgi;\n"
      "  scgi_temp_path " + f + "/temp/scgi;\n"
      "  server {\n    listen 127.0.0.1:" + std::to_string(httpPort_) + SendBufferOption() + ";\n    root " + root_ +
      ";\n    location = " + kStatusPath + " {\n      stub_status;\n      access_log off;\n    }\n  }\n"
      "  server {\n    listen 127.0.0.1:" + std::to_string(httpsPort_) + " ssl http2;\n" +
      tls("server") + "    root " + root_ + ";\n" +
      "    location /to-http/ {\n      rewrite ^/to-http/(.*)$ http://127.0.0.1:" +
      std::to_string(httpPort_) + "/$1 redirect;\n    }\n  }\n"
      "  server {\n    listen 127.0.0.1:" + std::to_string(wrongNamePort_) + " ssl;\n" +
      tls("othername") + "    root " + root_ + ";\n  }\n"
      "}\n";
  if (!WriteText(f + "/nginx.conf", conf)) {
    *error = "cannot write nginx.conf";
    return false;
  }
  return true;
}

bool NginxServer::Launch(std::string* error) {
  std::string log = folder_ + "/nginx.log";
  pid_ = SpawnProgram({"nginx", "-p", folder_, "-c", folder_ + "/nginx.conf", "-e",
                       folder_ + "/error.log"},
                      log);
  if (pid_ < 0) {
    *error = "cannot start nginx";
    return false;
  }
  // Polls up to 400 × 5 ms = 2 s. A WNOHANG waitpid reaps nginx if it has already exited, for
  // example when a port was taken, and returns its logs so Start can retry.
  for (int check = 0; check < kReadyChecks; ++check) {
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      *error = "nginx exited: " + ReadText(log) + ReadText(folder_ + "/error.log");
      return false;
    }
    if (Accepts(httpPort_) && Accepts(httpsPort_) && Accepts(wrongNamePort_)) return true;
    std::this_thread::sleep_for(kReadyCheckPause);
  }
  *error = "nginx did not accept connections";
  Stop();
  return false;
}

std::string NginxServer::SendBufferOption() const {
  // Appended only to the plain HTTP listen directive. Nothing is added when sendBufferBytes_ is 0
  // or less.
  return sendBufferBytes_ > 0 ? " sndbuf=" + std::to_string(sendBufferBytes_) : "";
}

int NginxServer::ActiveConnections() const {
  // HTTP/1.0 makes nginx close after answering, which ends Exchange's read loop. The status page
  // counts this query among the active connections.
  const std::string answer =
      Exchange(httpPort_, std::string("GET ") + kStatusPath + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
  const std::string label = "Active connections: ";
  const size_t at = answer.find(label);
  return at == std::string::npos ? -1 : std::atoi(answer.c_str() + at + label.size());
}

std::vector<AccessLogEntry> NginxServer::SettledAccessLog() const {
  // Waits up to 2000 × 5 ms = 10 s until only the status query itself is connected, so entries for
  // finished or aborted transfers have been written. A -1 from ActiveConnections ends the wait at
  // once.
  for (int check = 0; check < kSettleChecks && ActiveConnections() > 1; ++check) {
    std::this_thread::sleep_for(kReadyCheckPause);
  }
  std::vector<AccessLogEntry> entries;
  std::ifstream in(folder_ + "/access.log");
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = SplitTabs(line);
    // Fields follow the log_format order: status, body bytes, completion ("OK" or empty), method,
    // URI, Range header, connection number and protocol. Lines with any other field count are
    // skipped.
    if (f.size() != 8) continue;
    entries.push_back({std::atoi(f[0].c_str()), std::atoll(f[1].c_str()), f[2] == "OK", f[3], f[4], f[5],
                       std::atoll(f[6].c_str()), f[7]});
  }
  return entries;
}

void NginxServer::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  WaitProgram(pid_);
  pid_ = -1;
}

}  // namespace vht::test
