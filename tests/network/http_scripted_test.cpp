// Downloads and header queries against a scripted server on 127.0.0.1, for
// the responses real servers cannot be made to give: chunks, stalls, cut
// bodies, heads in pieces, unusual status lines.  The server records the
// request it received, so the request text is checked as it went out.
#include <windows.h>
#include <winsock.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/core/strings.h"
#include "runtime/network/http.h"
#include "runtime/network/network.h"
#include "tests/support/temp_folder.h"

namespace {

struct Step {
  std::string bytes;
  int pauseBefore = 0;  // ms before these bytes go out
};

// Accepts one client, reads its request up to the empty line, plays the
// steps, then keeps the connection open for holdMs and closes it (with a
// reset instead of an orderly close when asked).
class ScriptedServer {
 public:
  ScriptedServer(std::vector<Step> steps, int holdMs = 0, bool reset = false)
      : steps_(std::move(steps)), hold_(holdMs), reset_(reset) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    address.sin_port = 0;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 1);
    int length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = CreateThread(nullptr, 0, Run, this, 0, nullptr);
  }
  ~ScriptedServer() { Join(); }

  int port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Whether the server has closed the connection yet.
  bool closed() const { return InterlockedCompareExchange(const_cast<LONG*>(&closed_), 0, 0) != 0; }
  // The request as received (waits for the script to end).
  std::string request() {
    Join();
    return request_;
  }

 private:
  void Join() {
    if (thread_) {
      WaitForSingleObject(thread_, 30000);
      CloseHandle(thread_);
      thread_ = nullptr;
    }
    if (listener_ != INVALID_SOCKET) {
      closesocket(listener_);
      listener_ = INVALID_SOCKET;
    }
  }

  static DWORD WINAPI Run(void* self) {
    static_cast<ScriptedServer*>(self)->Serve();
    return 0;
  }

  void Serve() {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener_, &ready);
    timeval wait{20, 0};
    if (select(0, &ready, nullptr, nullptr, &wait) != 1) return;
    SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    char piece[4096];
    while (request_.find("\r\n\r\n") == std::string::npos) {
      int n = recv(client, piece, sizeof piece, 0);
      if (n <= 0) break;
      request_.append(piece, n);
    }
    for (const Step& step : steps_) {
      if (step.pauseBefore) Sleep(step.pauseBefore);
      size_t sent = 0;
      while (sent < step.bytes.size()) {
        int n = send(client, step.bytes.data() + sent, static_cast<int>(step.bytes.size() - sent), 0);
        if (n <= 0) break;
        sent += n;
      }
    }
    if (hold_) Sleep(hold_);
    InterlockedExchange(&closed_, 1);
    if (reset_) {
      linger abort{1, 0};  // closing then resets the connection
      setsockopt(client, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    }
    closesocket(client);
  }

  std::vector<Step> steps_;
  int hold_;
  bool reset_;
  SOCKET listener_ = INVALID_SOCKET;
  int port_ = 0;
  HANDLE thread_ = nullptr;
  LONG closed_ = 0;
  std::string request_;
};

class NetworkEnvironment : public testing::Environment {
 public:
  void SetUp() override { ASSERT_NE(kx::InitNetwork(), 0); }
};
testing::Environment* const network = testing::AddGlobalTestEnvironment(new NetworkEnvironment);

std::string ReadAll(const std::string& path) { return kxtest::ReadBytes(path); }
using kxtest::Exists;

class Scripted : public testing::Test {
 protected:
  void SetUp() override {
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    out_ = std::string(temp) + "velmora_http_scripted_" +
           testing::UnitTest::GetInstance()->current_test_info()->name();
    DeleteFileA(out_.c_str());
  }
  void TearDown() override { DeleteFileA(out_.c_str()); }

  int Download(ScriptedServer& server, const std::string& path = "/file") {
    return kx::HttpDownloadFile(server.Url(path).c_str(), out_.c_str());
  }
  std::string Header(const std::string& url) {
    int32_t mark = kx::GetStringMark();
    std::string text = kx::HttpQueryHeader(url.c_str(), mark);
    kx::SetStringMark(mark);
    return text;
  }

  std::string out_;
};

const char* const OkHead = "HTTP/1.1 200 OK\r\nServer: scripted\r\n";

// ---- the request as it goes out ---------------------------------------

TEST_F(Scripted, GetRequestNamesPathHostAndPort) {
  ScriptedServer server({{std::string(OkHead) + "Content-Length: 2\r\n\r\nok"}});
  ASSERT_EQ(Download(server, "/SPLIT/12/3?x=1#f"), 1);
  std::string expected = "GET /SPLIT/12/3?x=1#f HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1:" +
                         std::to_string(server.port()) + "\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(server.request(), expected);
  EXPECT_EQ(ReadAll(out_), "ok");
}

TEST_F(Scripted, UserPartNeverReachesTheRequest) {
  ScriptedServer server({{std::string(OkHead) + "Content-Length: 2\r\n\r\nok"}});
  std::string url = "http://someone:secret@127.0.0.1:" + std::to_string(server.port()) + "/a";
  ASSERT_EQ(kx::HttpDownloadFile(url.c_str(), out_.c_str()), 1);
  std::string request = server.request();
  EXPECT_EQ(request.find("someone"), std::string::npos) << request;
  EXPECT_EQ(request.find("secret"), std::string::npos) << request;
  EXPECT_NE(request.find("\r\nHost: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"),
            std::string::npos)
      << request;
}

TEST_F(Scripted, UrlEndingAtTheHostRequestsTheRoot) {
  ScriptedServer server({{std::string(OkHead) + "Content-Length: 0\r\n\r\n"}});
  ASSERT_EQ(Download(server, ""), 1);
  EXPECT_EQ(server.request().rfind("GET / HTTP/1.1\r\n", 0), 0u) << server.request();
}

TEST_F(Scripted, LongPathFitsTheRequest) {
  std::string path = "/" + std::string(5000, 'p');
  ScriptedServer server({{std::string(OkHead) + "Content-Length: 1\r\n\r\n!"}});
  ASSERT_EQ(Download(server, path), 1);
  EXPECT_EQ(server.request().rfind("GET " + path + " HTTP/1.1\r\n", 0), 0u);
}

TEST_F(Scripted, HeadRequestAndItsAnswer) {
  std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
  ScriptedServer server({{answer}}, 500);
  EXPECT_EQ(Header(server.Url("/SPLIT/4/")), answer);
  EXPECT_EQ(server.request(), "HEAD /SPLIT/4/ HTTP/1.1\r\nAccept: */*\r\nHost: 127.0.0.1\r\n\r\n");
}

TEST_F(Scripted, HeadAnswerIsCutAt1023Bytes) {
  std::string answer = "HTTP/1.1 200 OK\r\nX-Long: " + std::string(3000, 'l') + "\r\n\r\n";
  ScriptedServer server({{answer}});
  EXPECT_EQ(Header(server.Url("/")), answer.substr(0, 1023));
}

TEST_F(Scripted, HeadAnswerWithBareLineFeedsEndsAtItsEmptyLine) {
  // The server keeps the connection open: the empty line ends the answer.
  std::string answer = "HTTP/1.0 200 OK\nServer: plain\n\n";
  ScriptedServer server({{answer}}, 3000);
  EXPECT_EQ(Header(server.Url("/")), answer);
  EXPECT_FALSE(server.closed());
}

// ---- bodies -------------------------------------------------------------

TEST_F(Scripted, ZeroLengthBodyGivesEmptyFile) {
  ScriptedServer server({{std::string(OkHead) + "Content-Length: 0\r\n\r\n"}}, 1500);
  ASSERT_EQ(Download(server), 1);
  EXPECT_FALSE(server.closed()) << "the length ends the body, not the close";
  ASSERT_TRUE(Exists(out_));
  EXPECT_EQ(ReadAll(out_), "");
}

TEST_F(Scripted, TwoChunksAreWrittenWithoutSizeLines) {
  std::string first(3000, 'a'), second = "the second chunk";
  ScriptedServer server({{std::string(OkHead) + "Transfer-Encoding: chunked\r\n\r\nbb8\r\n" + first +
                          "\r\n" + "10;note=x\r\n" + second + "\r\n0\r\n\r\n"}},
                        1500);
  ASSERT_EQ(Download(server), 1);
  EXPECT_FALSE(server.closed()) << "the last chunk ends the body, not the close";
  EXPECT_EQ(ReadAll(out_), first + second);
}

TEST_F(Scripted, ChunksSplitAcrossReadsAreJoined) {
  // Size lines and their CR LF land on read boundaries.
  ScriptedServer server({{std::string(OkHead) + "Transfer-Encoding: Chunked\r\n\r\n5"},
                         {"\r", 150},
                         {"\nhel", 150},
                         {"lo\r", 150},
                         {"\n6\r\n world\r\n", 150},
                         {"0\r\n\r\n", 150}},
                        1500);
  ASSERT_EQ(Download(server), 1);
  EXPECT_FALSE(server.closed());
  EXPECT_EQ(ReadAll(out_), "hello world");
}

TEST_F(Scripted, ChunkedBodyCutBeforeTheLastChunkFails) {
  ScriptedServer server({{std::string(OkHead) + "Transfer-Encoding: chunked\r\n\r\n4\r\nabcd\r\n8\r\nefg"}});
  EXPECT_EQ(Download(server), 0);
}

TEST_F(Scripted, FailedDownloadLeavesNoPartAndTheOlderFileUntouched) {
  {
    ScriptedServer server({{std::string(OkHead) + "Content-Length: 1000\r\n\r\n" + std::string(400, 'c')}});
    EXPECT_EQ(Download(server), 0);
    EXPECT_FALSE(Exists(out_));
  }
  kxtest::WriteBytes(out_, "the older file");
  {
    ScriptedServer server({{std::string(OkHead) + "Content-Length: 1000\r\n\r\n" + std::string(400, 'c')}});
    EXPECT_EQ(Download(server), 0);
    EXPECT_EQ(ReadAll(out_), "the older file");
  }
  {
    ScriptedServer server({{std::string(OkHead) + "Content-Length: 3\r\n\r\nnew"}});
    EXPECT_EQ(Download(server), 1);
    EXPECT_EQ(ReadAll(out_), "new");
  }
  // Nothing else beside the target: no temporary file stays.
  WIN32_FIND_DATAA entry;
  HANDLE search = FindFirstFileA((out_ + "?*").c_str(), &entry);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << entry.cFileName;
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
}

TEST_F(Scripted, ChunkedWinsOverLength) {
  ScriptedServer server(
      {{std::string(OkHead) + "Content-Length:5\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"}},
      1500);
  ASSERT_EQ(Download(server), 1);
  EXPECT_FALSE(server.closed());
  EXPECT_EQ(ReadAll(out_), "abc");
}

TEST_F(Scripted, ChunkLongerThanItsDataFails) {
  // The size says 6, the data is 5: "\r" would be taken as the sixth byte.
  ScriptedServer server({{std::string(OkHead) + "Transfer-Encoding: chunked\r\n\r\n6\r\nhello\r\n0\r\n\r\n"}});
  EXPECT_EQ(Download(server), 0);
  EXPECT_FALSE(Exists(out_));
}

TEST_F(Scripted, LengthsThatFrameNoBodyFailWithoutAFile) {
  for (const char* lengths : {"Content-Length: abc\r\n", "Content-Length: \r\n", "Content-Length: 0x10\r\n",
                              "Content-Length: 5\r\nContent-Length: 8\r\n"}) {
    SCOPED_TRACE(lengths);
    ScriptedServer server({{std::string(OkHead) + lengths + "\r\nhello..."}});
    EXPECT_EQ(Download(server), 0);
    EXPECT_FALSE(Exists(out_));
  }
  // Above 32 bits the length is not wrapped to 5: the body is short.
  ScriptedServer server({{std::string(OkHead) + "Content-Length: 4294967301\r\n\r\nhello"}});
  EXPECT_EQ(Download(server), 0);
  EXPECT_FALSE(Exists(out_));
}

TEST_F(Scripted, BytesBeyondTheLengthInLaterReadsAreNotWritten) {
  std::string body(3000, 'b');
  ScriptedServer server({{std::string(OkHead) + "Content-Length: 3000\r\n\r\n"},
                         {body + std::string(5000, 'X'), 200}},
                        1500);
  ASSERT_EQ(Download(server), 1);
  EXPECT_FALSE(server.closed());
  EXPECT_EQ(ReadAll(out_), body);
}

TEST_F(Scripted, OtherTransferEncodingLeavesTheBodyToTheLength) {
  ScriptedServer server({{std::string(OkHead) + "Transfer-Encoding: gzip\r\nContent-Length: 3\r\n\r\nxyz"}},
                        1500);
  ASSERT_EQ(Download(server), 1);
  EXPECT_EQ(ReadAll(out_), "xyz");
}

TEST_F(Scripted, BodyWithoutLengthRunsToTheClose) {
  std::string body(5000, 'r');
  ScriptedServer server({{std::string(OkHead) + "\r\n" + body.substr(0, 100)}, {body.substr(100), 300}});
  ASSERT_EQ(Download(server), 1);
  EXPECT_EQ(ReadAll(out_), body);
}

TEST_F(Scripted, BodyWithoutLengthEndsOnlyWithAnOrderlyClose) {
  // A pause of four seconds is no end; the close after it is.
  {
    ScriptedServer server({{std::string(OkHead) + "\r\nso far"}, {" and on", 200}}, 4000);
    ASSERT_EQ(Download(server), 1);
    EXPECT_TRUE(server.closed());
    EXPECT_EQ(ReadAll(out_), "so far and on");
  }
  // A reset is a failure, and it takes the older file with it no more.
  kxtest::WriteBytes(out_, "the older file");
  {
    ScriptedServer server({{std::string(OkHead) + "\r\nso far"}, {" and on", 200}}, 300, true);
    EXPECT_EQ(Download(server), 0);
  }
  EXPECT_EQ(ReadAll(out_), "the older file");
}

TEST_F(Scripted, StalledBodyWithoutLengthFailsAfterTheTimeOut) {
  ScriptedServer server({{std::string(OkHead) + "\r\nso far"}}, 12500);
  EXPECT_EQ(Download(server), 0);
  EXPECT_FALSE(server.closed()) << "the download gave up before the server closed";
  EXPECT_FALSE(Exists(out_));
}

TEST_F(Scripted, FileMarkerInTheBodyIsJustData) {
  // "KXMGSFLE" at the start of a read is the connection layer's file marker;
  // in a body it is ordinary bytes.
  std::string body = "KXMGSFLE and the rest of the file";
  ScriptedServer server({{std::string(OkHead) + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n"},
                         {body, 300}},
                        1500);
  ASSERT_EQ(Download(server), 1);
  EXPECT_EQ(ReadAll(out_), body);
}

// ---- status and head ----------------------------------------------------

TEST_F(Scripted, RedirectIsAFailureAndItsBodyNoFile) {
  ScriptedServer server({{"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1/elsewhere\r\n"
                          "Content-Length: 5\r\n\r\nmoved"}},
                        1500);
  EXPECT_EQ(Download(server), 0);
  EXPECT_FALSE(Exists(out_));
  EXPECT_EQ(server.request().find("elsewhere"), std::string::npos);
}

TEST_F(Scripted, NotFoundCreatesNoFile) {
  ScriptedServer server({{"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"}}, 1500);
  EXPECT_EQ(Download(server), 0);
  EXPECT_FALSE(Exists(out_));
}

TEST_F(Scripted, HeadArrivingInPiecesIsReadToItsEnd) {
  ScriptedServer server({{"HTTP/1.1 200 OK\r\nServer: slow\r"},
                         {"\nContent-Length: 4\r\n", 300},
                         {"\r\nbody", 300}},
                        1500);
  ASSERT_EQ(Download(server), 1);
  EXPECT_EQ(ReadAll(out_), "body");
}

TEST_F(Scripted, HeadThatNeverEndsFails) {
  std::string endless = "HTTP/1.1 200 OK\r\n";
  while (endless.size() < 20000) endless += "X-Filler: 0123456789012345678901234567890123456789\r\n";
  ScriptedServer server({{endless}}, 1500);
  EXPECT_EQ(Download(server), 0);
  EXPECT_FALSE(Exists(out_));
}

// A plain listener that nobody serves: a request that is refused before
// anything is sent leaves no connection waiting on it.
class Listener {
 public:
  Listener() {
    socket_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr("127.0.0.1");
    bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(socket_, 4);
    int length = sizeof address;
    getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { closesocket(socket_); }
  int port() const { return port_; }
  bool connected() {
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(socket_, &ready);
    timeval none{0, 200000};
    return select(0, &ready, nullptr, nullptr, &none) > 0;
  }

 private:
  SOCKET socket_;
  int port_;
};

TEST_F(Scripted, UrlsWithControlCharactersOrTooHighPortsAreRefusedUnsent) {
  Listener listener;
  std::string base = "http://127.0.0.1:" + std::to_string(listener.port());
  // The port plus 65536 has the listener's port in its low 16 bits.
  std::string wrapped = "http://127.0.0.1:" + std::to_string(listener.port() + 65536) + "/f";
  for (const std::string& url : {base + "/f HTTP/1.1\r\nX-Smuggled: 1\r\n\r\nGET /g", base + "/a\nb",
                                 base + "/a\tb", base + "/a\x1f", wrapped}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(kx::HttpDownloadFile(url.c_str(), out_.c_str()), 0);
    EXPECT_EQ(Header(url), "");
    EXPECT_FALSE(listener.connected());
  }
  EXPECT_FALSE(Exists(out_));
}

TEST_F(Scripted, SilentServerFailsAfterTheTimeOut) {
  ScriptedServer server({}, 12500);
  EXPECT_EQ(Download(server), 0);
  EXPECT_FALSE(Exists(out_));
}

}  // namespace
