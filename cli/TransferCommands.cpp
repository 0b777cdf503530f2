#include "cli/TransferCommands.h"

#include <iostream>
#include <optional>

#include "app/TransferTexts.h"
#include "platform/Text.h"

namespace korvane {

void StatusLineDialog::changed(const TWebCopyDialogState& state) {
  std::string line = state.progressLine + "   " + state.rateLine;
  if (state.showTime) line += "   " + state.timeLine;
  view_.statusChanged(line);
}

namespace {

struct TransferRequest {
  bool upload = false;
  std::string source;  // get: the URL; put: the local file
  std::string target;  // get: the folder; put: the URL
  std::string name;    // get: --name
};

std::optional<TransferRequest> parseRequest(const std::vector<std::string>& words) {
  TransferRequest request;
  if (words.size() == 4 && words[1] == "put") {
    request.upload = true;
    request.source = words[2];
    request.target = words[3];
    return request;
  }
  if (words.size() < 5 || words[1] != "get") return std::nullopt;
  request.source = words[2];
  for (size_t k = 3; k + 1 < words.size(); k += 2) {
    if (words[k] == "--to")
      request.target = words[k + 1];
    else if (words[k] == "--name")
      request.name = words[k + 1];
    else
      return std::nullopt;
  }
  if (request.target.empty() || (words.size() - 3) % 2 != 0) return std::nullopt;
  return request;
}

// "ftp://user:password@host:port/path": the login on the item, the path from the login folder.
void setFtpLogin(TWebCopyItem& item, const std::string& url) {
  const size_t start = url.find("://") + 3;
  const size_t authorityEnd = std::min(url.find('/', start), url.size());
  const std::string authority = url.substr(start, authorityEnd - start);
  const size_t at = authority.rfind('@');
  if (at != std::string::npos) {
    const std::string login = authority.substr(0, at);
    const size_t colon = login.find(':');
    item.FTPUserID = login.substr(0, colon);
    item.FTPPassword = colon == std::string::npos ? "" : login.substr(colon + 1);
  }
  item.FTPHost = urlHost(url);
  item.FTPPort = urlPort(url).value_or(21);
  item.URL = authorityEnd < url.size() ? url.substr(authorityEnd + 1) : "";
}

// "\\host\share\rest": the share and the rest.
std::pair<std::string, std::string> splitShare(const std::string& path) {
  const size_t shareEnd = path.find('\\', path.find('\\', 2) + 1);
  if (shareEnd == std::string::npos) return {path, ""};
  return {path.substr(0, shareEnd), path.substr(shareEnd + 1)};
}

bool isShare(const std::string& text) { return text.starts_with("\\\\"); }

// The item the request stands for; false for a URL of no kind we know.
bool describe(const TransferRequest& request, TWebCopyItem& item) {
  const std::string& remote = request.upload ? request.target : request.source;
  const std::string scheme = urlScheme(remote);
  if (scheme == "http" || scheme == "https") {
    item.Protocol = request.upload ? wpHttpUpload : wpHttp;
    item.URL = remote;
  } else if (scheme == "ftp") {
    item.Protocol = request.upload ? wpFtpUpload : wpFtp;
    setFtpLogin(item, remote);
  } else if (scheme.empty()) {
    item.Protocol = wpFile;
    item.URL = request.source;
    if (!request.upload && isShare(request.source)) std::tie(item.FTPHost, item.URL) = splitShare(request.source);
  } else {
    return false;
  }
  if (!request.upload) {
    item.TargetDir = request.target;
    item.TargetFilename = request.name;
  } else if (item.Protocol == wpHttpUpload) {
    item.TargetDir = parentPath(request.source);
    item.TargetFilename = fileNamePart(request.source);
  } else if (item.Protocol == wpFtpUpload) {
    // A URL ending in "/" names the folder; otherwise its last part names the file.
    const size_t slash = item.URL.rfind('/');
    item.TargetDir = slash == std::string::npos ? "" : item.URL.substr(0, slash);
    item.TargetFilename = item.URL.substr(slash == std::string::npos ? 0 : slash + 1);
    item.URL = request.source;
  } else {
    item.TargetDir = request.target;
  }
  return true;
}

void reportTo(TWebCopy& copy, Lang lang) {
  copy.OnErrorInfo = [](TWebCopy&, int, const std::string& info) { std::cerr << "korvane: " << info << '\n'; };
  copy.OnURLNotFound = [lang](TWebCopy&, const std::string& url) {
    std::cerr << "korvane: " << formatMessage(message(Msg::CliTransferNotFound, lang), {url}) << '\n';
  };
}

bool isShareCopy(const TransferRequest& request) { return request.upload && isShare(request.target); }

}  // namespace

bool isTransferCommand(const std::vector<std::string>& words) { return !words.empty() && words[0] == "transfer"; }

namespace {

// Runs the component once; the item's result.
bool runItem(TWebCopy& copy, TerminalView& view, Lang lang) {
  setTransferTexts(copy, lang);
  reportTo(copy, lang);
  StatusLineDialog dialog(view);
  copy.Dialog = &dialog;
  copy.ShowTime = true;
  copy.Execute();
  copy.Dialog = nullptr;
  view.finish();
  return copy.Items[0].Succeeded;
}

}  // namespace

bool runTransferCommand(TForm1& form, Machine& machine, TerminalView& view, const std::vector<std::string>& words,
                        Lang lang, std::string& error) {
  const auto request = parseRequest(words);
  TWebCopy& copy = form.WC1;
  copy.Items.Clear();
  if (!request || !describe(*request, copy.Items.Add())) {
    error = std::string(message(Msg::CliTransferUsage, lang));
    return false;
  }
  // The component connects the share of a copy's source; the share of its target is ours to connect.
  const std::string share = isShareCopy(*request) ? splitShare(request->target).first : "";
  if (!share.empty() && !machine.shares().connect(share, "", "", error)) return false;
  const bool succeeded = runItem(copy, view, lang);
  std::string released;
  if (!share.empty() && !machine.shares().disconnect(share, true, released))
    std::cerr << "korvane: " << released << '\n';
  if (!succeeded) {
    error = std::string(message(Msg::CliTransferFailed, lang));
    return false;
  }
  const std::string done = request->upload ? request->target : copy.LastTargetFile();
  std::cout << formatMessage(message(Msg::CliTransferDone, lang), {done}) << '\n';
  return true;
}

}  // namespace korvane
