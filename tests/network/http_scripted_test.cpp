// Downloads and header queries against a scripted server on 127.0.0.1, for
// the responses real servers cannot be made to give: chunks, stalls, cut
// bodies, heads in pieces, unusual status lines.  The server records the
// request it received, so the request text is checked as it went out.
#include <string>

#include "tests/network/http_scripted_server.h"

namespace {

using namespace httptest;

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
  // Wine tells a reset only to a read that is waiting when it comes (one
  // that comes between reads ends the next read as a plain close), so the
  // server holds long enough for the download to be back in its read even
  // on a busy machine.
  kxtest::WriteBytes(out_, "the older file");
  {
    ScriptedServer server({{std::string(OkHead) + "\r\nso far"}, {" and on", 200}}, 2000, true);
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
  EXPECT_EQ(kx::HttpLastFailure(), kx::HttpFailureTimeOut);
}


}  // namespace
