// Downloads and header queries against real web servers on 127.0.0.1: nginx
// and Python's http.server, serving the same folder (started by the CTest
// fixture in http_download_test.cmake).
#include <windows.h>
#include <winsock.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "runtime/core/strings.h"
#include "runtime/network/http.h"
#include "runtime/network/network.h"
#include "tests/support/temp_folder.h"

namespace {

struct Servers {
  std::string root;  // the served folder, as a Windows path
  int nginx = 0;
  int python = 0;
};

// A Unix path /x/y is Z:\x\y under Wine.
using kxtest::WinePath;

const Servers& GetServers() {
  static Servers servers = [] {
    Servers s;
    const char* file = getenv("VELMORA_HTTP_SERVERS");
    if (file == nullptr) return s;
    std::ifstream in(WinePath(file));
    std::string line;
    while (std::getline(in, line)) {
      auto eq = line.find('=');
      if (eq == std::string::npos) continue;
      std::string key = line.substr(0, eq), value = line.substr(eq + 1);
      if (key == "root") s.root = WinePath(value);
      if (key == "nginx") s.nginx = atoi(value.c_str());
      if (key == "python") s.python = atoi(value.c_str());
    }
    return s;
  }();
  return servers;
}

std::string ReadAll(const std::string& path) { return kxtest::ReadBytes(path); }
using kxtest::Exists;

std::string Header(const std::string& url) {
  int32_t mark = kx::GetStringMark();
  std::string text = kx::HttpQueryHeader(url.c_str(), mark);
  kx::SetStringMark(mark);
  return text;
}

class NetworkEnvironment : public testing::Environment {
 public:
  void SetUp() override { ASSERT_NE(kx::InitNetwork(), 0); }
};
testing::Environment* const network = testing::AddGlobalTestEnvironment(new NetworkEnvironment);

// Every case runs against both servers.
class RealServer : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    const Servers& s = GetServers();
    ASSERT_FALSE(s.root.empty()) << "VELMORA_HTTP_SERVERS names no fixture";
    port_ = std::string(GetParam()) == "nginx" ? s.nginx : s.python;
    ASSERT_NE(port_, 0);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    out_ = std::string(temp) + "velmora_http_" + GetParam() + "_" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : out_) {
      if (c == '/') c = '_';
    }
    DeleteFileA(out_.c_str());
  }
  void TearDown() override { DeleteFileA(out_.c_str()); }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  std::string Served(const std::string& name) const { return GetServers().root + "\\" + name; }

  int port_ = 0;
  std::string out_;
};

TEST_P(RealServer, LargeFileArrivesByteForByte) {
  ASSERT_EQ(kx::HttpDownloadFile(Url("/big.bin").c_str(), out_.c_str()), 1);
  std::string expected = ReadAll(Served("big.bin"));
  ASSERT_GT(expected.size(), 5000000u);
  std::string got = ReadAll(out_);
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

TEST_P(RealServer, EmptyFileGivesEmptyFile) {
  ASSERT_EQ(kx::HttpDownloadFile(Url("/empty.bin").c_str(), out_.c_str()), 1);
  ASSERT_TRUE(Exists(out_));
  EXPECT_EQ(ReadAll(out_).size(), 0u);
}

TEST_P(RealServer, MissingFileFailsAndCreatesNoFile) {
  EXPECT_EQ(kx::HttpDownloadFile(Url("/SPLIT/99/1").c_str(), out_.c_str()), 0);
  EXPECT_FALSE(Exists(out_));
}

TEST_P(RealServer, ExistingFileIsReplaced) {
  {
    std::ofstream old(out_, std::ios::binary);
    old << std::string(100000, 'x');
  }
  ASSERT_EQ(kx::HttpDownloadFile(Url("/SPLIT/1/1").c_str(), out_.c_str()), 1);
  EXPECT_EQ(ReadAll(out_), "part one\n");
}

TEST_P(RealServer, UserAndPasswordBeforeTheHostAreNotInTheWay) {
  std::string url = "http://someone:secret@127.0.0.1:" + std::to_string(port_) + "/folder/file.txt";
  ASSERT_EQ(kx::HttpDownloadFile(url.c_str(), out_.c_str()), 1);
  EXPECT_EQ(ReadAll(out_), "inside\n");
}

TEST_P(RealServer, UrlEndingAtTheHostFetchesTheRootListing) {
  ASSERT_EQ(kx::HttpDownloadFile(Url("").c_str(), out_.c_str()), 1);
  std::string listing = ReadAll(out_);
  EXPECT_NE(listing.find("big.bin"), std::string::npos) << listing;
  EXPECT_NE(listing.find("SPLIT/"), std::string::npos) << listing;
  // nginx sends its listing chunked: no size line may be left in the file.
  EXPECT_NE(listing.find("</html>"), std::string::npos) << listing;
}

TEST_P(RealServer, HeaderOfExistingFolderSaysOk) {
  std::string header = Header(Url("/SPLIT/1/"));
  EXPECT_NE(header.find("200 OK"), std::string::npos) << header;
  EXPECT_EQ(header.rfind("HTTP/1.", 0), 0u) << header;
  EXPECT_NE(header.find("\r\n\r\n"), std::string::npos) << header;
  EXPECT_LE(header.size(), 1023u);
}

TEST_P(RealServer, HeaderOfMissingFolderDoesNotSayOk) {
  std::string header = Header(Url("/SPLIT/2/"));
  EXPECT_FALSE(header.empty());
  EXPECT_EQ(header.find("200 OK"), std::string::npos) << header;
  EXPECT_NE(header.find("404"), std::string::npos) << header;
}

TEST_P(RealServer, ParallelDownloadsInThreadsKeepApart) {
  // The download pipeline runs its fetches in worker threads.
  struct Job {
    std::string url, out, header;
    int result = -1;
  };
  Job jobs[4];
  for (int i = 0; i < 4; ++i) {
    jobs[i].url = Url(i % 2 ? "/big.bin" : "/SPLIT/1/1");
    jobs[i].out = out_ + "_" + std::to_string(i);
    DeleteFileA(jobs[i].out.c_str());
  }
  HANDLE threads[4];
  for (int i = 0; i < 4; ++i) {
    threads[i] = CreateThread(
        nullptr, 0,
        [](void* p) WINAPI -> DWORD {
          auto* job = static_cast<Job*>(p);
          job->result = kx::HttpDownloadFile(job->url.c_str(), job->out.c_str());
          job->header = Header(job->url);
          return 0;
        },
        &jobs[i], 0, nullptr);
    ASSERT_NE(threads[i], nullptr);
  }
  WaitForMultipleObjects(4, threads, TRUE, 120000);
  std::string big = ReadAll(Served("big.bin"));
  for (int i = 0; i < 4; ++i) {
    CloseHandle(threads[i]);
    SCOPED_TRACE(i);
    EXPECT_EQ(jobs[i].result, 1);
    EXPECT_TRUE(ReadAll(jobs[i].out) == (i % 2 ? big : std::string("part one\n")));
    EXPECT_NE(jobs[i].header.find(i % 2 ? "Content-Length: 6000017" : "Content-Length: 9"),
              std::string::npos)
        << jobs[i].header;
    DeleteFileA(jobs[i].out.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Http, RealServer, testing::Values("nginx", "python"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

TEST(HttpWithoutServer, RefusedConnectionFailsQuietly) {
  // A port nothing listens on: the servers' own ports are taken, a fresh
  // one from the system is free once its socket is closed.
  SOCKET probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = inet_addr("127.0.0.1");
  ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  int length = sizeof address;
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  int port = ntohs(address.sin_port);
  closesocket(probe);
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/x";
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  std::string out = std::string(temp) + "velmora_http_refused";
  DeleteFileA(out.c_str());
  EXPECT_EQ(kx::HttpDownloadFile(url.c_str(), out.c_str()), 0);
  EXPECT_FALSE(Exists(out));
  EXPECT_EQ(Header(url), "");
}

}  // namespace
