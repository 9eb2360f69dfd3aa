// vhtctl publish: turns a game release folder (and optionally a launcher release) into
// the tree a plain web server serves as gate and content server, with patches from the
// earlier releases named on the command line; its gate answers may name a next release
// served from a base URL of its own for launchers to pre-download, and news with their
// posters for the main window. Prints what it published; exit 0, 1 with the reason, 2
// on bad usage.
#include <charconv>
#include <cstdio>
#include <string>

#include "base/file_util.h"
#include "base/json_util.h"
#include "command.h"
#include "update/release_publisher.h"
#include "update/release_trust.h"

namespace vht::vhtctl {
namespace {

// Printed after every usage error; the groups ending in '...' may repeat, and each --from pairs
// with the --from-version that follows it.
constexpr char kUsage[] =
    "usage: vhtctl publish --out TREE --base-url URL --game DIR --version F1_F2_F3\n"
    "         [--from DIR --from-version V]...\n"
    "         [--launcher DIR --launcher-version V [--launcher-from DIR --launcher-from-version V]...]\n"
    "         [--patch-option N] [--activity-url URL] [--trans-to-game JSON]\n"
    "         [--next-base-url URL]... [--pre-download-url URL]... [--news DIR]\n"
    "         [--force-launcher-update] [--pre-dlc-check] [--web-extra-param] [--gate-map]\n"
    "         [--sign-key KEY [--counter N] [--valid-days N | --expires UNIX_SECONDS]]\n";

// Without --expires or --valid-days, signed records expire 30 days, 2592000 seconds, after the
// run.
constexpr int64_t kDefaultValidDays = 30;
constexpr int64_t kSecondsPerDay = 86400;

// Any launcher option creates the launcher source, and from then on MissingPart demands both
// --launcher and --launcher-version.
ReleaseSource& Launcher(PublishRequest& request) {
  if (!request.launcher) request.launcher.emplace();
  return *request.launcher;
}

// The version stays empty until the matching from-version fills it; this always succeeds, and the
// bool return matches the table's apply signature.
bool AddEarlier(ReleaseSource& source, const std::string& folder) {
  source.earlier.push_back({folder, ""});
  return true;
}

// A "--…from-version" belongs to the "--…from" just before it.
bool SetEarlierVersion(ReleaseSource& source, const std::string& version, std::string* error) {
  // Rejects a from-version with no folder before it, and a second one for the same folder: --from
  // A --from-version 1 --from-version 2 fails on the 2.
  if (source.earlier.empty() || !source.earlier.back().version.empty()) {
    *error = "a from-version without its folder: " + version;
    return false;
  }
  source.earlier.back().version = version;
  return true;
}

// The whole text must parse as a decimal number of Number's type: trailing text such as 30d, or an
// out-of-range value, fails, and the message names the width, for example 'not a 64-bit number'.
template <typename Number>
bool ParseNumber(const std::string& text, Number* out, std::string* error) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
  if (ec == std::errc() && end == text.data() + text.size()) return true;
  *error = "not a " + std::to_string(sizeof(Number) * 8) + "-bit number: " + text;
  return false;
}

bool ParsePatchOption(PublishRequest& request, const std::string& text, std::string* error) {
  return ParseNumber(text, &request.remote.patchOption, error);
}

// Like Launcher, the first signing option creates the request, so a --counter or an expiry given
// without --sign-key is caught by MissingPart.
SigningRequest& Signing(PublishRequest& request) {
  if (!request.signing) request.signing.emplace();
  return *request.signing;
}

bool ReadSigningKey(PublishRequest& request, const std::string& path, std::string* error) {
  // The key file is read whole into the request; a read failure becomes a usage error.
  if (ReadWholeFile(path, &Signing(request).privateKeyPem)) return true;
  *error = "cannot read the signing key " + path;
  return false;
}

bool ParseCounter(PublishRequest& request, const std::string& text, std::string* error) {
  int64_t counter = 0;
  if (!ParseNumber(text, &counter, error)) return false;
  Signing(request).counter = counter;
  return true;
}

// --expires and --valid-days set the same field, so whichever comes later on the command line
// wins.
bool ParseExpires(PublishRequest& request, const std::string& text, std::string* error) {
  return ParseNumber(text, &Signing(request).expires, error);
}

bool ParseValidDays(PublishRequest& request, const std::string& text, std::string* error) {
  int64_t days = 0;
  if (!ParseNumber(text, &days, error)) return false;
  // Example: --valid-days 7 sets expires to now plus 604800 seconds, computed when the option is
  // parsed.
  Signing(request).expires = NowUnixSeconds() + days * kSecondsPerDay;
  return true;
}

bool ParseTransToGame(PublishRequest& request, const std::string& text, std::string* error) {
  Json::Value value;
  // The value must parse as JSON; on failure ParseJson's error is reported and transToGame is left
  // unchanged.
  if (!ParseJson(text, &value, error)) return false;
  request.remote.transToGame = value;
  return true;
}

// Binds an option that takes a value to the function that stores that value in the request.
struct ValueOption {
  const char* name;
  bool (*apply)(PublishRequest& request, const std::string& value, std::string* error);
};

// Options are looked up by exact name; single-valued options are overwritten when repeated, while
// --from, --launcher-from, --next-base-url and --pre-download-url append.
const ValueOption kValueOptions[] = {
    {"--out", [](PublishRequest& r, const std::string& v, std::string*) { r.outFolder = v; return true; }},
    {"--base-url", [](PublishRequest& r, const std::string& v, std::string*) { r.baseUrl = v; return true; }},
    {"--game", [](PublishRequest& r, const std::string& v, std::string*) { r.game.folder = v; return true; }},
    {"--version", [](PublishRequest& r, const std::string& v, std::string*) { r.game.version = v; return true; }},
    {"--from", [](PublishRequest& r, const std::string& v, std::string*) { return AddEarlier(r.game, v); }},
    {"--from-version",
     [](PublishRequest& r, const std::string& v, std::string* e) { return SetEarlierVersion(r.game, v, e); }},
    {"--launcher", [](PublishRequest& r, const std::string& v, std::string*) { Launcher(r).folder = v; return true; }},
    {"--launcher-version",
     [](PublishRequest& r, const std::string& v, std::string*) { Launcher(r).version = v; return true; }},
    {"--launcher-from",
     [](PublishRequest& r, const std::string& v, std::string*) { return AddEarlier(Launcher(r), v); }},
    {"--launcher-from-version",
     [](PublishRequest& r, const std::string& v, std::string* e) { return SetEarlierVersion(Launcher(r), v, e); }},
    {"--patch-option", &ParsePatchOption},
    {"--activity-url",
     [](PublishRequest& r, const std::string& v, std::string*) { r.remote.activityAddr = v; return true; }},
    {"--trans-to-game", &ParseTransToGame},
    // The base URL of the tree that holds the next release (published on its own, with
    // patches from this release): launchers pre-download its game content.
    {"--next-base-url",
     [](PublishRequest& r, const std::string& v, std::string*) {
       // Unlike --pre-download-url, which is kept verbatim, the base URL is first turned into its
       // game content URL; both options fill the same list in command-line order.
       r.preDownloadUrls.push_back(GameContentUrl(v));
       return true;
     }},
    {"--pre-download-url",
     [](PublishRequest& r, const std::string& v, std::string*) { r.preDownloadUrls.push_back(v); return true; }},
    // A folder of <language>.json news documents and the poster pictures they name.
    {"--news", [](PublishRequest& r, const std::string& v, std::string*) { r.newsFolder = v; return true; }},
    // Signed releases: the Ed25519 private key of `vhtctl keygen`, the counter that
    // must grow with every release, and when the records stop being accepted.
    {"--sign-key", &ReadSigningKey},
    {"--counter", &ParseCounter},
    {"--expires", &ParseExpires},
    {"--valid-days", &ParseValidDays},
};

// A flag option gives the bool field that it sets to true.
struct FlagOption {
  const char* name;
  bool& (*field)(PublishRequest& request);
};

// Flags can only be switched on; no option clears them.
const FlagOption kFlagOptions[] = {
    {"--force-launcher-update", [](PublishRequest& r) -> bool& { return r.remote.forceLauncherUpdate; }},
    {"--pre-dlc-check", [](PublishRequest& r) -> bool& { return r.remote.preDlcCheck; }},
    {"--web-extra-param", [](PublishRequest& r) -> bool& { return r.remote.useWebExtraParam; }},
    {"--gate-map", [](PublishRequest& r) -> bool& { return r.gameMapInGateAnswer; }},
};

// Applies args[*i] (and its value); false with the reason on an unknown or incomplete option.
bool ApplyOption(const Args& args, size_t* i, PublishRequest* request, std::string* error) {
  const std::string& name = args[*i];
  // Flags are matched before value options, and a name that matches neither is an error.
  for (const FlagOption& flag : kFlagOptions) {
    if (name != flag.name) continue;
    flag.field(*request) = true;
    return true;
  }
  for (const ValueOption& option : kValueOptions) {
    if (name != option.name) continue;
    // A value option at the very end of the arguments is an error; otherwise the next argument is
    // taken whatever it looks like, so --out --game uses --game as the folder.
    if (*i + 1 >= args.size()) {
      *error = name + " needs a value";
      return false;
    }
    // Advancing *i here makes Run's loop skip the value that was consumed.
    return option.apply(*request, args[++*i], error);
  }
  *error = "unknown option " + name;
  return false;
}

// Returns the first problem in this fixed order, or an empty string when the request is complete.
std::string MissingPart(const PublishRequest& request) {
  if (request.outFolder.empty()) return "--out is missing";
  if (request.baseUrl.empty()) return "--base-url is missing";
  if (request.game.folder.empty() || request.game.version.empty()) return "--game and --version are both needed";
  if (request.launcher && (request.launcher->folder.empty() || request.launcher->version.empty())) {
    return "--launcher and --launcher-version are both needed";
  }
  // Signing exists without a key only when --counter, --expires or --valid-days came without
  // --sign-key.
  if (request.signing && request.signing->privateKeyPem.empty()) return "--counter and --expires need --sign-key";
  // A nullptr entry means there is no launcher, and it is skipped.
  for (const ReleaseSource* source : {&request.game, request.launcher ? &*request.launcher : nullptr}) {
    if (source == nullptr) continue;
    for (const EarlierRelease& earlier : source->earlier) {
      // A --from whose --from-version never came.
      if (earlier.version.empty()) return "no from-version for " + earlier.folder;
    }
  }
  return {};
}

int BadUsage(const std::string& reason) {
  // kUsage already ends with a newline, so the reason line comes first and the usage follows it.
  std::fprintf(stderr, "vhtctl publish: %s\n%s", reason.c_str(), kUsage);
  return 2;
}

void PrintSummary(const PublishResult& result, const PublishRequest& request) {
  for (const ProductSummary& product : result.products) {
    std::printf("%s %s: %d files, %lld bytes\n", product.name.c_str(), product.version.c_str(), product.files,
                static_cast<long long>(product.bytes));
    for (const PatchSetSummary& patches : product.patchSets) {
      std::printf("  patches from %s: %d, %lld bytes\n", patches.fromVersion.c_str(), patches.patches,
                  static_cast<long long>(patches.bytes));
    }
  }
  // The counter printed comes from the result, and the expiry from the request as Run completed
  // it.
  if (request.signing) {
    std::printf("signed: counter %lld, expires %lld\n", static_cast<long long>(result.counter),
                static_cast<long long>(request.signing->expires));
  }
  std::printf("gate base URL (GateURLs): %s\n", request.baseUrl.c_str());
  // Each pre-download URL is printed in full, including those derived from --next-base-url.
  for (const std::string& url : request.preDownloadUrls) std::printf("next release for pre-download: %s\n", url.c_str());
}

int Run(const Args& args) {
  PublishRequest request;
  std::string error;
  for (size_t i = 0; i < args.size(); ++i) {
    // The first bad option stops parsing with a usage error.
    if (!ApplyOption(args, &i, &request, &error)) return BadUsage(error);
  }
  if (std::string missing = MissingPart(request); !missing.empty()) return BadUsage(missing);
  // An expiry of 0, whether unset or given as --expires 0, is replaced here by the 30-day default,
  // after all options are parsed.
  if (request.signing && request.signing->expires == 0) {
    request.signing->expires = NowUnixSeconds() + kDefaultValidDays * kSecondsPerDay;
  }
  PublishResult result = PublishRelease(request);
  // A request the publisher rejects is reported as bad usage with exit 2; any other failure exits
  // 1.
  if (result.code == kPublishBadRequest) return BadUsage(result.text);
  if (result.code != kPublishOk) {
    std::fprintf(stderr, "vhtctl publish: %s\n", result.text.c_str());
    return 1;
  }
  PrintSummary(result, request);
  return 0;
}

// Constructing this object registers the publish command with main's dispatcher.
const VhtctlCommand kCommand("publish",
                             "publish --out TREE --base-url URL --game DIR --version V ...   "
                             "write a release's content and gate tree",
                             "  0  the release is published\n  1  publishing failed, with the reason\n  2  bad usage\n",
                             &Run);

}  // namespace
}  // namespace vht::vhtctl
