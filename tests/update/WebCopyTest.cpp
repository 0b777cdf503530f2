// The transfer component against servers on the loopback address: an HTTP
// origin and an HTTP proxy of our own, and an FTP server (pyftpdlib).
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "support/HostCommand.h"
#include "support/LoopbackServer.h"
#include "support/TestMachine.h"
#include "update/WebCopy.h"

namespace korvane::test {
namespace {

// The event log of one run, a line an event.
struct Recorder {
  std::vector<std::string> log;
  void attach(TWebCopy& copy) {
    copy.OnError = [this](TWebCopy&, int code) { log.push_back("error " + std::to_string(code)); };
    copy.OnErrorInfo = [this](TWebCopy&, int, const std::string& info) { log.push_back("info " + info); };
    copy.OnURLNotFound = [this](TWebCopy&, const std::string& url) { log.push_back("not found " + url); };
    copy.OnNoNewFileFound = [this](TWebCopy&, const std::string& name, double, double) {
      log.push_back("not newer " + name);
    };
    copy.OnFileStart = [this](TWebCopy&, int index) { log.push_back("start " + std::to_string(index)); };
    copy.OnFileDone = [this](TWebCopy&, int index) { log.push_back("done " + std::to_string(index)); };
    copy.OnCopyDone = [this](TWebCopy&) { log.push_back("all done"); };
  }
};

std::string bytesOf(size_t count) {
  std::string bytes(count, '\0');
  for (size_t k = 0; k < count; ++k) bytes[k] = static_cast<char>((k * 7 + k / 251) & 0xFF);
  return bytes;
}

const std::string kBody = bytesOf(10000);
constexpr const char* kDownloads = "C:\\Downloads";

class HttpTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    origin_.server.Get("/file.bin", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content(kBody, "application/octet-stream");
      if (request.has_param("dated")) response.set_header("Last-Modified", "Wed, 21 Oct 2015 07:28:00 GMT");
    });
    origin_.server.Get("/redirect", [](const httplib::Request&, httplib::Response& response) {
      response.set_redirect("/file.bin");
    });
    // Announces 5000 bytes, sends 1000 and drops the connection.
    origin_.server.Get("/short.bin", [](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(5000, "application/octet-stream",
                                    [](size_t, size_t, httplib::DataSink& sink) {
                                      sink.write(kBody.data(), 1000);
                                      return false;
                                    });
    });
    // No length: the body ends with the chunked encoding's clean end.
    origin_.server.Get("/unsized.bin", [](const httplib::Request&, httplib::Response& response) {
      response.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
        sink.write(kBody.data(), kBody.size());
        sink.done();
        return true;
      });
    });
    // Sends a little, then nothing until the test ends.
    origin_.server.Get("/slow.bin", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(1000, "application/octet-stream",
                                    [this](size_t offset, size_t, httplib::DataSink& sink) {
                                      if (offset == 0) return sink.write(kBody.data(), 100);
                                      while (!ending_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                                      return false;
                                    });
    });
    // Large and steady, for Stop.
    origin_.server.Get("/large.bin", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content_provider(64 << 20, "application/octet-stream",
                                    [this](size_t, size_t, httplib::DataSink& sink) {
                                      std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                      return !ending_ && sink.write(kBody.data(), 4096);
                                    });
    });
    const auto keepUpload = [this](const httplib::Request& request, httplib::Response&) {
      uploads.push_back(request.method + " " + request.path + " " + std::to_string(request.body.size()));
      uploadedBody = request.body;
    };
    origin_.server.Post("/in/.*", keepUpload);
    origin_.server.Put("/in/.*", keepUpload);
    origin_.server.set_logger([this](const httplib::Request& request, const httplib::Response&) {
      if (request.has_header("Authorization")) originSawCredentials = true;
    });
    origin_.start();
    // Forwards what it is asked for to the origin, as proxies do, less its own header.
    proxy_.server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      proxyTargets.push_back(request.target);
      proxyAuthorization = request.get_header_value("Proxy-Authorization");
      httplib::Headers headers;
      for (const auto& [name, value] : request.headers)
        if (!name.starts_with("Proxy-") && name != "Host" && !name.starts_with("REMOTE_") && !name.starts_with("LOCAL_"))
          headers.emplace(name, value);
      const size_t path = request.target.find('/', request.target.find("://") + 3);
      httplib::Client client("127.0.0.1", origin_.port);
      const auto answer = client.Get(request.target.substr(path).c_str(), headers);
      response.status = answer ? answer->status : 502;
      if (answer) response.set_content(answer->body, "application/octet-stream");
    });
    proxy_.start();
  }
  void TearDown() override { ending_ = true; }

  // A machine where drivers.example is served from the loopback address.
  Machine& machine() {
    if (!opened_) {
      image_.set("Hosts", "drivers.example", "127.0.0.1");
      opened_ = &image_.open();
    }
    return *opened_;
  }
  std::string url(const std::string& path) const {
    return "http://drivers.example:" + std::to_string(origin_.port) + path;
  }
  std::string proxyAddress() const { return "127.0.0.1:" + std::to_string(proxy_.port); }
  TWebCopyItem& download(TWebCopy& copy, const std::string& path) {
    TWebCopyItem& item = copy.Items.Add();
    item.URL = url(path);
    item.TargetDir = kDownloads;
    return item;
  }
  std::optional<std::string> downloaded(const std::string& name) {
    return machine().files().readFile(std::string(kDownloads) + "\\" + name);
  }
  std::vector<std::string> run(TWebCopy& copy) {
    Recorder recorder;
    recorder.attach(copy);
    copy.Execute();
    return recorder.log;
  }

  ImageBuilder image_;
  Machine* opened_ = nullptr;
  LoopbackServer origin_, proxy_;
  std::atomic<bool> ending_{false};
  std::vector<std::string> uploads, proxyTargets;
  std::string uploadedBody, proxyAuthorization;
  bool originSawCredentials = false;
};

TEST(TransferTexts, SizesRatesAndTimeLeftRoundAsShown) {
  const TWebCopyTexts english;
  for (const auto& [bytes, text] : std::vector<std::pair<uint64_t, std::string>>{
           {999, "999 bytes"}, {1000, "1.00 Kb"}, {999999, "1000.00 Kb"}, {1000000, "1.00 Mb"},
           {1234567, "1.23 Mb"}, {1005, "1.01 Kb"}, {5000000000000ULL, "5000000.00 Mb"}})
    EXPECT_EQ(transferSizeText(bytes, ".", english), text) << bytes;
  EXPECT_EQ(transferSizeText(1500, ",", english), "1,50 Kb");
  EXPECT_EQ(transferRateText(999, ".", english), "999 bytes/sec");
  EXPECT_EQ(transferRateText(2500000, ".", english), "2.50 Mb/sec");
  // Half the file took the time given: as much again remains.
  for (const auto& [remainingMs, text] : std::vector<std::pair<uint64_t, std::string>>{
           {29000, "29 sec."}, {40000, "1 minutes"}, {30 * 60000, "30 minutes"}, {45 * 60000, "0h 45"},
           {90 * 60000, "1h 30"}, {150 * 60000, "2h 30"}})
    EXPECT_EQ(transferTimeLeftText(remainingMs, 500, 1000, english), text) << remainingMs;
  EXPECT_EQ(transferTimeLeftText(1000, 0, 1000, english), "");
  EXPECT_EQ(transferTimeLeftText(1000, 500, 0, english), "") << "unknown total";
  EXPECT_EQ(transferTimeLeftText(1000, 1000, 1000, english), "") << "total reached";
}

TEST(TransferUrls, AuthorityPortsNamesAndProxyRules) {
  EXPECT_EQ(urlHost("http://a/x@b/"), "a") << "an @ in the path is no user part";
  EXPECT_EQ(urlHost("http://user:pw@host.example:8080/p?q=@"), "host.example");
  EXPECT_EQ(urlPort("http://user:pw@host.example:8080/p"), 8080);
  EXPECT_EQ(urlPort("http://host.example/p"), std::nullopt);
  EXPECT_EQ(urlHost("http://[::1]:81/x"), "[::1]");
  EXPECT_EQ(urlObjectPath("http://u@h:81/in/a?b=c"), "/in/a?b=c");
  EXPECT_EQ(urlObjectPath("http://h"), "/");
  EXPECT_EQ(urlFileName("http://h/dir/driver.zip?id=3#top"), "driver.zip");
  EXPECT_EQ(urlFileName("http://h"), "");
  EXPECT_TRUE(proxyBypassed("intranet", "<local>"));
  EXPECT_TRUE(proxyBypassed("Files.Example.com", "*.example.com;<local>"));
  EXPECT_FALSE(proxyBypassed("example.org", "*.example.com;<local>"));
  EXPECT_EQ(proxyForScheme("proxy:3128", "ftp"), "proxy:3128");
  EXPECT_EQ(proxyForScheme("http=web:80;ftp=files:21", "ftp"), "files:21");
  EXPECT_EQ(proxyForScheme("http=web:80", "https"), "");
}

TEST_F(HttpTransfer, OnlyWholeBodiesArriveAndFailuresLeaveNoFile) {
  TWebCopy copy(machine());
  download(copy, "/file.bin");
  download(copy, "/redirect").TargetFilename = "redirected.bin";
  download(copy, "/unsized.bin");
  download(copy, "/missing.bin");
  download(copy, "/short.bin");
  const auto log = run(copy);
  EXPECT_TRUE(downloaded("file.bin") == kBody);
  EXPECT_TRUE(downloaded("redirected.bin") == kBody);
  EXPECT_TRUE(downloaded("unsized.bin") == kBody);
  EXPECT_FALSE(machine().files().exists("C:\\Downloads\\missing.bin"));
  EXPECT_FALSE(machine().files().exists("C:\\Downloads\\short.bin"));
  EXPECT_EQ(machine().files().find("C:\\Downloads\\*").size(), 3u) << "no temporary file is left";
  const std::vector<bool> succeeded = {true, true, true, false, false};
  for (size_t k = 0; k < succeeded.size(); ++k) EXPECT_EQ(copy.Items[k].Succeeded, succeeded[k]) << k;
  const std::vector<std::string> failures(log.begin() + 6, log.end());
  EXPECT_EQ(failures, (std::vector<std::string>{
                          "start 3", "error 404", "info Returned http error code 404", "done 3", "start 4", "error 7",
                          "info The transfer ended before all the data arrived: " + url("/short.bin"), "done 4",
                          "all done"}));
}

TEST_F(HttpTransfer, AFailedDownloadKeepsTheFileItWouldReplace) {
  machine().files().forceDirectories(kDownloads);
  machine().files().writeFile("C:\\Downloads\\short.bin", "old contents");
  TWebCopy copy(machine());
  download(copy, "/short.bin");
  run(copy);
  EXPECT_FALSE(copy.Items[0].Succeeded);
  EXPECT_EQ(downloaded("short.bin"), "old contents");
}

TEST_F(HttpTransfer, IdleServersTimeOutAndStopEndTheRun) {
  TWebCopy copy(machine());
  copy.IdleTimeout = 1000;
  download(copy, "/slow.bin");
  const auto started = std::chrono::steady_clock::now();
  const auto log = run(copy);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_FALSE(copy.Items[0].Succeeded);
  EXPECT_EQ(log.at(1), "error 8");
  EXPECT_FALSE(machine().files().exists("C:\\Downloads\\slow.bin"));

  TWebCopy stopped(machine());
  download(stopped, "/large.bin");
  download(stopped, "/file.bin");
  stopped.OnCopyProgress = [](TWebCopy& sender, int, uint64_t done, uint64_t) {
    if (done > 100000) sender.Cancel();
  };
  const auto stopLog = run(stopped);
  EXPECT_EQ(stopLog, (std::vector<std::string>{"start 0", "all done"})) << "no further item starts";
  EXPECT_FALSE(stopped.Items[0].Succeeded);
  EXPECT_TRUE(machine().files().find("C:\\Downloads\\*").empty()) << "no partial file";
}

TEST_F(HttpTransfer, ProxyCredentialsReachTheProxyOnly) {
  setenv("http_proxy", "http://127.0.0.1:9", 1);  // the host's settings are not the machine's
  TWebCopy direct(machine());
  download(direct, "/file.bin");
  run(direct);
  unsetenv("http_proxy");
  EXPECT_TRUE(direct.Items[0].Succeeded);
  EXPECT_TRUE(proxyTargets.empty());

  TWebCopy copy(machine());
  copy.Proxy = proxyAddress();
  copy.ProxyUserID = "agent";
  copy.ProxyPassword = "hunter2";
  download(copy, "/file.bin").TargetFilename = "proxied.bin";
  const auto log = run(copy);
  EXPECT_TRUE(downloaded("proxied.bin") == kBody);
  ASSERT_EQ(proxyTargets.size(), 1u);
  EXPECT_EQ(proxyTargets[0], url("/file.bin")) << "no user part in the URL";
  EXPECT_EQ(proxyAuthorization, "Basic YWdlbnQ6aHVudGVyMg==");
  EXPECT_FALSE(originSawCredentials);
  for (const auto& line : log) EXPECT_EQ(line.find("hunter2"), std::string::npos) << line;
}

TEST_F(HttpTransfer, TheImagesInternetSettingsChooseTheProxy) {
  image_.registry("proxy.reg", "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\n"
                               "\"ProxyEnable\"=dword:00000001\n"
                               "\"ProxyServer\"=\"http=" + proxyAddress() + "\"\n"
                               "\"ProxyOverride\"=\"*.direct.example;<local>\"\n");
  TWebCopy copy(machine());
  download(copy, "/file.bin");
  run(copy);
  EXPECT_TRUE(copy.Items[0].Succeeded);
  EXPECT_EQ(proxyTargets, std::vector<std::string>{url("/file.bin")});
  EXPECT_TRUE(proxyAuthorization.empty());
}

TEST_F(HttpTransfer, NamesFromTheNetworkStayInTheTargetFolder) {
  TWebCopy copy(machine());
  for (const char* path : {"/file.bin/..", "/dir/CON", "/a:b", "/"}) download(copy, path);
  const auto log = run(copy);
  for (size_t k = 0; k < copy.Items.Count(); ++k) EXPECT_FALSE(copy.Items[k].Succeeded) << k;
  EXPECT_EQ(std::count(log.begin(), log.end(), "error 9"), 4);
  EXPECT_TRUE(machine().files().find("C:\\Downloads\\*").empty());
  EXPECT_TRUE(machine().files().find("C:\\*.bin").empty());
}

TEST_F(HttpTransfer, NewerOnlyComparesTheServersDate) {
  TWebCopy copy(machine());
  // 21 Oct 2015 07:28 is day 42298.3111 since 30 Dec 1899.
  const double serverDate = 42298 + (7 * 60 + 28) / 1440.0;
  for (double date : {serverDate, serverDate - 1}) {
    TWebCopyItem& item = download(copy, "/file.bin?dated=1");
    item.CopyNewerOnly = true;
    item.FileDate = date;
  }
  TWebCopyItem& undated = download(copy, "/unsized.bin");
  undated.CopyNewerOnly = true;
  undated.FileDate = 1e6;
  const auto log = run(copy);
  EXPECT_TRUE(copy.Items[0].NotNewer) << "an equal date is not newer";
  EXPECT_NEAR(copy.Items[0].SourceDate, serverDate, 1e-6);
  EXPECT_FALSE(copy.Items[0].Succeeded);
  EXPECT_TRUE(copy.Items[1].Succeeded);
  EXPECT_TRUE(copy.Items[2].Succeeded) << "a source without a date counts as newer";
}

TEST_F(HttpTransfer, UploadsGoToTheUrlsPortWithTheirVerb) {
  machine().files().forceDirectories("C:\\Out");
  machine().files().writeFile("C:\\Out\\report.txt", kBody);
  TWebCopy copy(machine());
  for (TWebCopyHTTPCommand verb : {hcPost, hcPut}) {
    TWebCopyItem& item = copy.Items.Add();
    item.Protocol = wpHttpUpload;
    item.HTTPCommand = verb;
    item.URL = url("/in/report.txt");
    item.TargetDir = "C:\\Out";
  }
  TWebCopyItem& missing = copy.Items.Add();
  missing.Protocol = wpHttpUpload;
  missing.URL = url("/in/absent.txt");
  missing.TargetDir = "C:\\Out";
  run(copy);
  EXPECT_TRUE(copy.Items[0].Succeeded);
  EXPECT_TRUE(copy.Items[1].Succeeded);
  EXPECT_FALSE(copy.Items[2].Succeeded);
  EXPECT_EQ(uploads, (std::vector<std::string>{"POST /in/report.txt 10000", "PUT /in/report.txt 10000"}));
  EXPECT_TRUE(uploadedBody == kBody);
}

TEST_F(HttpTransfer, TheTransferCommandExitsZeroOnlyWhenTheFileArrived) {
  machine();  // writes the image with its [Hosts]
  const std::string korvane = std::string(KORVANE_CLI) + " --machine " + quoted(image_.root()) + " transfer ";
  std::string output;
  EXPECT_EQ(runCommand(korvane + "get " + url("/file.bin") + " --to 'C:\\Got' --name got.bin", &output), 0) << output;
  EXPECT_NE(output.find("C:\\Got\\got.bin"), std::string::npos) << output;
  EXPECT_NE(runCommand(korvane + "get " + url("/short.bin") + " --to 'C:\\Got'", &output), 0);
  EXPECT_NE(output.find("The transfer ended before all the data arrived"), std::string::npos) << output;
  EXPECT_NE(runCommand(korvane + "get gopher://x/y --to 'C:\\Got'", &output), 0);
  EXPECT_NE(output.find("usage: korvane transfer"), std::string::npos) << output;
  EXPECT_EQ(runCommand(korvane + "put 'C:\\Got\\got.bin' " + url("/in/sent.bin"), &output), 0) << output;
  EXPECT_EQ(uploads, std::vector<std::string>{"POST /in/sent.bin 10000"});
  const auto reopened = image_.reopen();
  EXPECT_TRUE(reopened->files().readFile("C:\\Got\\got.bin") == kBody);
  EXPECT_FALSE(reopened->files().exists("C:\\Got\\short.bin"));
}

// pyftpdlib serving a folder of the host, started per test.
class FtpTransfer : public ::testing::Test {
 protected:
  void SetUp() override {
    KORVANE_NEEDS(runCommand("/usr/bin/python3 -c 'import pyftpdlib'") == 0, "python3-pyftpdlib");
    writeHostFile(root_.path() / "pub" / "driver.bin", kBody);
    writeHostFile(root_.path() / "driver.bin", "the login folder's own file");
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    server_ = fork();
    if (server_ == 0) {
      dup2(output[1], 1);
      const std::string script = std::string(KORVANE_SOURCE_DIR) + "/tests/update/ftp-server.py";
      execl("/usr/bin/python3", "python3", script.c_str(), root_.path().c_str(), nullptr);
      _exit(127);
    }
    close(output[1]);
    char line[32] = {};
    const ssize_t got = read(output[0], line, sizeof line - 1);
    close(output[0]);
    ASSERT_GT(got, 0) << "the FTP server did not start";
    port_ = std::atoi(line);
  }
  void TearDown() override {
    if (server_ <= 0) return;
    kill(server_, SIGTERM);
    waitpid(server_, nullptr, 0);
  }
  TWebCopyItem& item(TWebCopy& copy, TWebCopyProtocol protocol, const std::string& url) {
    TWebCopyItem& added = copy.Items.Add();
    added.Protocol = protocol;
    added.FTPHost = "127.0.0.1";
    added.FTPPort = port_;
    added.URL = url;
    added.TargetDir = kDownloads;
    return added;
  }

  TempDir root_;
  ImageBuilder image_;
  pid_t server_ = -1;
  int port_ = 0;
};

TEST_F(FtpTransfer, DownloadsAnonymousAndNamedInBothModes) {
  Machine& machine = image_.open();
  for (bool passive : {true, false}) {
    TWebCopy copy(machine);
    copy.FTPPassive = passive;
    item(copy, wpFtp, "/pub/driver.bin").TargetFilename = "anonymous.bin";
    TWebCopyItem& named = item(copy, wpFtp, "pub/driver.bin");
    named.FTPUserID = "tester";
    named.FTPPassword = "secret";
    // A refused login costs the server's delay: once is enough.
    TWebCopyItem& wrong = item(copy, wpFtp, "pub/driver.bin");
    wrong.FTPUserID = "tester";
    wrong.FTPPassword = "wrong";
    wrong.Active = passive;
    // The folder is missing: the login folder's file of that name is not taken instead.
    item(copy, wpFtp, "missing/driver.bin").TargetFilename = "other.bin";
    Recorder recorder;
    recorder.attach(copy);
    copy.Execute();
    EXPECT_TRUE(copy.Items[0].Succeeded) << passive;
    EXPECT_TRUE(copy.Items[1].Succeeded) << passive;
    EXPECT_FALSE(copy.Items[2].Succeeded) << passive;
    EXPECT_FALSE(copy.Items[3].Succeeded) << passive;
    EXPECT_TRUE(machine.files().readFile("C:\\Downloads\\anonymous.bin") == kBody);
    EXPECT_TRUE(machine.files().readFile("C:\\Downloads\\driver.bin") == kBody);
    EXPECT_FALSE(machine.files().exists("C:\\Downloads\\other.bin"));
    EXPECT_EQ(std::count(recorder.log.begin(), recorder.log.end(), "info Cannot connect to FTP server 127.0.0.1"),
              passive ? 1 : 0);
    EXPECT_NE(std::find(recorder.log.begin(), recorder.log.end(), "not found missing/driver.bin"),
              recorder.log.end());
    machine.files().deleteFile("C:\\Downloads\\anonymous.bin");
    machine.files().deleteFile("C:\\Downloads\\driver.bin");
  }
}

TEST_F(FtpTransfer, UploadsCreateTheirFolder) {
  Machine& machine = image_.open();
  machine.files().forceDirectories("C:\\Out");
  machine.files().writeFile("C:\\Out\\report.txt", kBody);
  TWebCopy copy(machine);
  TWebCopyItem& upload = item(copy, wpFtpUpload, "C:\\Out\\report.txt");
  upload.TargetDir = "incoming/today";
  upload.FTPUserID = "tester";
  upload.FTPPassword = "secret";
  TWebCopyItem& anonymous = item(copy, wpFtpUpload, "C:\\Out\\report.txt");
  anonymous.TargetDir = "anonymous";
  copy.Execute();
  EXPECT_TRUE(copy.Items[0].Succeeded);
  EXPECT_FALSE(copy.Items[1].Succeeded) << "anonymous users may not write";
  std::string stored;
  EXPECT_EQ(runCommand("cat " + quoted(root_.path() / "incoming" / "today" / "report.txt"), &stored), 0);
  EXPECT_TRUE(stored == kBody);
}

TEST(FileCopy, CopiesWholeFilesAndNeverOntoThemselves) {
  ImageBuilder image;
  image.file("Data\\driver.bin", kBody).file("Data\\empty.bin", "");
  Machine& machine = image.open();
  TWebCopy copy(machine);
  const auto add = [&](const std::string& source, const std::string& folder, const std::string& name = {}) {
    TWebCopyItem& item = copy.Items.Add();
    item.Protocol = wpFile;
    item.URL = source;
    item.TargetDir = folder;
    item.TargetFilename = name;
  };
  add("C:\\Data\\driver.bin", "C:\\Copies\\New");
  add("C:\\Data\\driver.bin", "c:\\DATA\\Sub\\..");  // the source itself, spelled otherwise
  add("C:\\Data\\empty.bin", "C:\\Copies");
  add("C:\\Data\\absent.bin", "C:\\Copies");
  Recorder recorder;
  recorder.attach(copy);
  copy.Execute();
  EXPECT_TRUE(copy.Items[0].Succeeded);
  EXPECT_TRUE(machine.files().readFile("C:\\Copies\\New\\driver.bin") == kBody);
  EXPECT_FALSE(copy.Items[1].Succeeded);
  EXPECT_TRUE(machine.files().readFile("C:\\Data\\driver.bin") == kBody) << "the source is untouched";
  EXPECT_FALSE(copy.Items[2].Succeeded);
  EXPECT_FALSE(machine.files().exists("C:\\Copies\\empty.bin"));
  EXPECT_FALSE(copy.Items[3].Succeeded);
  const std::vector<std::string> errors(recorder.log.begin() + 2, recorder.log.end());
  EXPECT_EQ(errors, (std::vector<std::string>{"start 1", "error 0", "info Cannot copy identical files C:\\Data\\driver.bin",
                                              "done 1", "start 2", "error 2",
                                              "info Zero length source file C:\\Data\\empty.bin", "done 2", "start 3",
                                              "error 1", "info Cannot open source file C:\\Data\\absent.bin", "done 3",
                                              "all done"}));
}

}  // namespace
}  // namespace korvane::test

namespace korvane::test {
namespace {

TEST(FileCopy, SharesAreReleasedOnEveryWayOut) {
  ImageBuilder image;
  image.file("Data\\driver.bin", kBody).set("Shares", "\\\\server\\drivers", "drive_c/Data");
  Machine& machine = image.open();
  TWebCopy copy(machine);
  int connectErrors = 0;
  copy.OnConnectError = [&](TWebCopy&) { ++connectErrors; };
  const auto add = [&](const std::string& share, const std::string& folder) -> TWebCopyItem& {
    TWebCopyItem& item = copy.Items.Add();
    item.Protocol = wpFile;
    item.FTPHost = share;
    item.FTPUserID = "someone";
    item.FTPPassword = "secret";
    item.URL = "driver.bin";
    item.TargetDir = folder;
    return item;
  };
  add("\\\\server\\drivers", "C:\\FromShare");
  add("\\\\server\\drivers", "C:\\Later").CopyNewerOnly = true;
  copy.Items[1].FileDate = 1e6;  // far in the future: the share's file is not newer
  add("\\\\server\\drivers", "c:\\data\\.");  // the source itself, reached through the share
  add("\\\\server\\unknown", "C:\\FromShare");
  std::vector<int> errors;
  copy.OnError = [&](TWebCopy&, int code) { errors.push_back(code); };
  copy.Execute();
  EXPECT_TRUE(copy.Items[0].Succeeded);
  EXPECT_TRUE(machine.files().readFile("C:\\FromShare\\driver.bin") == kBody);
  EXPECT_TRUE(copy.Items[1].NotNewer);
  EXPECT_FALSE(machine.files().exists("C:\\Later\\driver.bin"));
  EXPECT_FALSE(copy.Items[2].Succeeded) << "a file is never copied onto itself";
  EXPECT_TRUE(machine.files().readFile("C:\\Data\\driver.bin") == kBody) << "the source keeps its bytes";
  EXPECT_FALSE(copy.Items[3].Succeeded);
  EXPECT_EQ(errors, (std::vector<int>{wceIdenticalFiles, wceCannotConnect}));
  EXPECT_EQ(connectErrors, 1);
  std::string error;
  EXPECT_FALSE(machine.shares().disconnect("\\\\server\\drivers", false, error)) << "no connection is left open";
}

TEST(FileCopy, ATargetReachedThroughAShareIsStillTheSource) {
  ImageBuilder image;
  image.file("Data\\driver.bin", kBody).set("Shares", "\\\\server\\drivers", "drive_c/Data");
  Machine& machine = image.open();
  std::string error;
  ASSERT_TRUE(machine.shares().connect("\\\\server\\drivers", "", "", error)) << error;
  TWebCopy copy(machine);
  TWebCopyItem& item = copy.Items.Add();
  item.Protocol = wpFile;
  item.URL = "C:\\Data\\driver.bin";
  item.TargetDir = "\\\\SERVER\\Drivers";
  std::vector<int> errors;
  copy.OnError = [&](TWebCopy&, int code) { errors.push_back(code); };
  copy.Execute();
  EXPECT_FALSE(item.Succeeded);
  EXPECT_EQ(errors, std::vector<int>{wceIdenticalFiles});
  EXPECT_TRUE(machine.files().readFile("C:\\Data\\driver.bin") == kBody);
  EXPECT_EQ(machine.files().find("C:\\Data\\*").size(), 1u) << "nothing was written beside the source";
}

}  // namespace
}  // namespace korvane::test
