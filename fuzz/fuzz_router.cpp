// The router's path handling: any request target against a web root whose
// neighbours hold a secret file and links that lead out of the allowed
// folders. Properties:
// - the router answers every target (200, 403 or 404; never a 500, since
//   the page builders here do not fail);
// - a file answer is a regular file below the web root or the images
//   folder (as the kernel sees the open descriptor), never the secret;
// - a page builder gets a command word in lower case without a leading "/".
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "QXwwwSVCservice.h"
#include "fuzzProcess.h"
#include "kxApplicationInfo.h"
#include "kxSystemClock.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSecret = "SECRET outside the web root";

void WriteText(const fs::path& aPath, std::string_view aText) {
  fs::create_directories(aPath.parent_path());
  std::ofstream(aPath, std::ios::binary) << aText;
}

bool Below(const fs::path& aFile, const fs::path& aFolder) {
  const auto [inFolder, inFile] = std::mismatch(aFolder.begin(), aFolder.end(), aFile.begin(), aFile.end());
  return inFolder == aFolder.end() && inFile != aFile.end();
}

void CheckCommand(const TPageRequest& aRequest) {
  FuzzCheck(!aRequest.Command.starts_with('/'), "command word starts with /", aRequest.Command);
  for (const char c : aRequest.Command)
    FuzzCheck(c < 'A' || c > 'Z', "command word not in lower case", aRequest.Command);
}

// A site below the private data folder:
//   site/www       web root: pages' files, a cover, placeholders, and links
//                  that point out of it
//   site/images    images folder, with a link out too
//   site/secret.txt, site/private/key.txt   never to be served
class TRouterSite {
 public:
  TRouterSite() : zClock([] { return 46000.5; }, 0) {
    const fs::path site = fs::path(gAppInfo->FolderBase()) / "site";
    zRoot = site / "www";
    zImages = site / "images";
    WriteText(site / "secret.txt", kSecret);
    WriteText(site / "private" / "key.txt", kSecret);
    WriteText(zRoot / "css" / "style.css", "body{}");
    WriteText(zRoot / "index.html", "<p>root</p>");
    WriteText(zRoot / "logo.jpg", "jpg");
    WriteText(zRoot / "empty.jpg", "empty jpg");
    WriteText(zRoot / "empty.png", "empty png");
    WriteText(zRoot / "cover" / "local.jpg", "local cover");
    WriteText(zRoot / "sub" / "deep" / "file.txt", "deep");
    fs::create_directories(zRoot / "cover" / "folder.jpg");
    WriteText(zImages / "_12.jpg", "image");
    WriteText(zImages / "QR_7.png", "qr");
    fs::create_symlink("../secret.txt", zRoot / "link-out.txt");
    fs::create_symlink("../../secret.txt", zRoot / "cover" / "evil.jpg");
    fs::create_symlink("..", zRoot / "up");
    fs::create_symlink("../private", zRoot / "photo");
    fs::create_symlink("../secret.txt", zImages / "leak.jpg");
    fs::create_symlink("/etc/passwd", zRoot / "passwd.png");
    WriteText(gAppInfo->PRODini(), "[QX8_WWWservice]\nRoot=" + zRoot.string() + "\n[QX8server]\nImages=" +
                                       zImages.string() + "\n");

    TPageBuilder search = [](const TPageRequest& aRequest) {
      CheckCommand(aRequest);
      THTTPAnswer answer;
      answer.Body = "search page";
      return answer;
    };
    TPageBuilder detail = [](const TPageRequest& aRequest) {
      CheckCommand(aRequest);
      ParamValue(aRequest.Params, "id");
      THTTPAnswer answer;
      answer.Body = "detail page";
      return answer;
    };
    TRoutes routes = DefaultRoutes();
    for (const std::string_view word : {"", "search", "find", "logout", "clear"}) ReplaceRoute(routes, word, search);
    ReplaceRoute(routes, "detail", detail);
    zService = std::make_unique<TQX8_WWWservice>(zClock, routes);
    zService->ServiceCreate();
    FuzzCheck(zService->WWWpath() == zRoot.string(), "web root not taken from the settings");
    zAllowed[0] = fs::canonical(zRoot);
    zAllowed[1] = fs::canonical(zImages);
  }
  ~TRouterSite() { zService->ServiceDestroy(); }

  void Ask(const std::string& aTarget) {
    THTTPRequest request;
    request.Method = "GET";
    request.Target = aTarget;
    request.Peer = "192.0.2.1";
    const THTTPAnswer answer = zService->HTTPSvrCommandGet(request);
    FuzzCheck(answer.Status == 200 || answer.Status == 403 || answer.Status == 404, "unexpected status",
              aTarget);
    if (!answer.File.Valid()) return;
    const fs::path served = fs::read_symlink("/proc/self/fd/" + std::to_string(answer.File.Get()));
    FuzzCheck(Below(served, zAllowed[0]) || Below(served, zAllowed[1]), "served a file outside the folders",
              aTarget + " -> " + served.string());
    std::string head(kSecret.size(), '\0');
    const ssize_t got = pread(answer.File.Get(), head.data(), head.size(), 0);
    FuzzCheck(got < 0 || std::string_view(head).substr(0, static_cast<std::size_t>(got)) != kSecret,
              "served the secret", aTarget);
  }

 private:
  TClock zClock;
  std::unique_ptr<TQX8_WWWservice> zService;
  fs::path zRoot, zImages;
  fs::path zAllowed[2];
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* aData, std::size_t aSize) {
  FuzzProcess();
  static TRouterSite site;
  site.Ask(std::string(reinterpret_cast<const char*>(aData), aSize));
  return 0;
}
