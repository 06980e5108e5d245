// URL parts, request texts, response heads and chunked bodies: the parts of
// the HTTP client that work on bytes alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/core/strings.h"
#include "runtime/network/http.h"
#include "support/report_recorder.h"

namespace {

using kx::http::Span;

// "(null)" for a missing part, so that missing and empty cannot be confused.
std::string Text(Span span) {
  if (span.start == nullptr) return "(null)";
  return std::string(span.start, span.length);
}

struct UrlCase {
  const char* url;
  const char* host;
  const char* port;
  const char* path;
  const char* pathAndQuery;
  int portNumber;
};

TEST(UrlPart, SplitsHostPortAndPath) {
  const UrlCase cases[] = {
      {"http://example.org/SPLIT/7/1", "example.org", "(null)", "SPLIT/7/1", "SPLIT/7/1", 80},
      {"http://example.org:8080/a/b?x=1&y=2#top", "example.org", "8080", "a/b", "a/b?x=1&y=2#top", 8080},
      {"http://user:pw@files.example.org:2121/dir/", "files.example.org", "2121", "dir/", "dir/", 2121},
      {"http://user@10.0.0.1/x", "10.0.0.1", "(null)", "x", "x", 80},
      {"http://example.org", "example.org", "(null)", "(null)", "(null)", 80},
      {"http://example.org:81", "example.org", "81", "(null)", "(null)", 81},
      {"http://example.org/", "example.org", "(null)", "(null)", "(null)", 80},
      {"http://example.org/?q", "example.org", "(null)", "(null)", "?q", 80},
      {"http://example.org:/x", "example.org", "(null)", "x", "x", 80},
      {"http://:8080/x", "(null)", "8080", "x", "x", 8080},
      // The port text runs to the next "/" or the end, "?" included.
      {"http://example.org:8080?q=1", "example.org", "8080?q=1", "(null)", "(null)", 8080},
      {"http://u:p@example.org", "example.org", "(null)", "(null)", "(null)", 80},
      {"http://@example.org:90/", "example.org", "90", "(null)", "(null)", 90},
      {"http://example.org:1:2/x", "example.org", "1:2", "x", "x", 1},
      {"http://example.org//x", "example.org", "(null)", "/x", "/x", 80},
      {"http://example.org/a?b/c", "example.org", "(null)", "a", "a?b/c", 80},
      // An "@" in the path or query names no user.
      {"http://example.org/mail?to=a@b.example", "example.org", "(null)", "mail", "mail?to=a@b.example", 80},
      // Without "://" there is no host; the search is case-sensitive text.
      {"example.org/a", "(null)", "(null)", "(null)", "(null)", 80},
      {"", "(null)", "(null)", "(null)", "(null)", 80},
  };
  for (const UrlCase& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Text(kx::http::FindUrlPart(c.url, kx::http::HostPart)), c.host);
    EXPECT_EQ(Text(kx::http::FindUrlPart(c.url, kx::http::PortPart)), c.port);
    EXPECT_EQ(Text(kx::http::FindUrlPart(c.url, kx::http::PathPart)), c.path);
    EXPECT_EQ(Text(kx::http::FindUrlPart(c.url, kx::http::PathAndQueryPart)), c.pathAndQuery);
    EXPECT_EQ(kx::UrlPort(c.url), c.portNumber);
  }
  EXPECT_EQ(Text(kx::http::FindUrlPart(nullptr, 0)), "(null)");
  EXPECT_EQ(Text(kx::http::FindUrlPart("http://h/x", 4)), "(null)");
  EXPECT_EQ(kx::UrlPort(nullptr), 80);
}

TEST(UrlPart, UserAndPassword) {
  struct Case {
    const char* url;
    const char* user;
    const char* password;
  } cases[] = {
      {"ftp://anna:geheim@example.org/", "anna", "geheim"},
      {"ftp://anna@example.org:21/", "anna", "(null)"},
      {"ftp://anna:@example.org/", "anna", "(null)"},
      {"ftp://a:b:c@example.org/", "a", "b:c"},
      {"ftp://example.org:21/", "(null)", "(null)"},
      {"ftp://example.org/x@y", "(null)", "(null)"},
      {"anna:pw@example.org", "(null)", "(null)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(Text(kx::http::FindUrlUser(c.url)), c.user);
    EXPECT_EQ(Text(kx::http::FindUrlPassword(c.url)), c.password);
  }
}

TEST(UrlPart, QueryParametersAndFragment) {
  const char* url = "http://example.org/p?a=1&Name=two%20x&empty=&nam=3&flag#part=9&a=2";
  EXPECT_EQ(Text(kx::http::FindUrlQuery(url)), "a=1&Name=two%20x&empty=&nam=3&flag");
  EXPECT_EQ(Text(kx::http::FindUrlFragment(url)), "part=9&a=2");
  EXPECT_EQ(Text(kx::http::FindUrlParameter(url, "a")), "1");
  EXPECT_EQ(Text(kx::http::FindUrlParameter(url, "NAME")), "two%20x");  // case of the name ignored
  EXPECT_EQ(Text(kx::http::FindUrlParameter(url, "nam")), "3");        // not a prefix of "Name"
  EXPECT_EQ(Text(kx::http::FindUrlParameter(url, "na")), "(null)");
  EXPECT_EQ(Text(kx::http::FindUrlParameter(url, "empty")), "(null)");
  EXPECT_EQ(Text(kx::http::FindUrlParameter(url, "flag")), "(null)");  // no "=" after it
  EXPECT_EQ(Text(kx::http::FindUrlParameter(url, "part")), "(null)");  // in the fragment
  EXPECT_EQ(Text(kx::http::FindUrlParameter(url, "")), "(null)");
  EXPECT_EQ(Text(kx::http::FindUrlParameter("http://h/p?x=1#f", "x")), "1");

  EXPECT_EQ(Text(kx::http::FindUrlQuery("http://h/p#f")), "(null)");
  // A "?" inside the fragment starts no query.
  EXPECT_EQ(Text(kx::http::FindUrlQuery("http://h/p#f?x=1")), "(null)");
  EXPECT_EQ(Text(kx::http::FindUrlParameter("http://h/p#f?x=1", "x")), "(null)");
  EXPECT_EQ(Text(kx::http::FindUrlFragment("http://h/p#f?x=1")), "f?x=1");
  EXPECT_EQ(Text(kx::http::FindUrlQuery("http://h/p?a=1?b=2#f?c=3")), "a=1?b=2");
  EXPECT_EQ(Text(kx::http::FindUrlParameter("http://h/p?a=1?b=2", "a")), "1?b=2");
  // Items without "=", empty items and a value holding "=".
  EXPECT_EQ(Text(kx::http::FindUrlParameter("http://h/p?&&x&x=5", "x")), "5");
  EXPECT_EQ(Text(kx::http::FindUrlParameter("http://h/p?k=a=b&z=1", "k")), "a=b");
  EXPECT_EQ(Text(kx::http::FindUrlParameter("http://h/p?xk=1&k=2", "k")), "2");
  // No scheme: the query and fragment are still found in the text.
  EXPECT_EQ(Text(kx::http::FindUrlQuery("p?q=1#f")), "q=1");
  EXPECT_EQ(Text(kx::http::FindUrlFragment("p?q=1#f")), "f");
  EXPECT_EQ(Text(kx::http::FindUrlQuery("http://h/p?")), "(null)");
  EXPECT_EQ(Text(kx::http::FindUrlFragment("http://h/p?x")), "(null)");
  EXPECT_EQ(Text(kx::http::FindUrlFragment("http://h/p#")), "(null)");
}

TEST(UrlPart, ResultsAreBuiltAtTheMark) {
  int32_t mark = kx::GetStringMark();
  EXPECT_STREQ(kx::UrlPart("http://u:p@host:81/a/b?c#d", 0, mark), "host");
  EXPECT_STREQ(kx::UrlPart("http://u:p@host:81/a/b?c#d", 1, mark), "81");
  EXPECT_STREQ(kx::UrlPart("http://u:p@host:81/a/b?c#d", 2, mark), "a/b");
  EXPECT_STREQ(kx::UrlPart("http://u:p@host:81/a/b?c#d", 3, mark), "a/b?c#d");
  EXPECT_STREQ(kx::UrlUser("http://u:p@host:81/a/b?c#d", mark), "u");
  EXPECT_STREQ(kx::UrlPassword("http://u:p@host:81/a/b?c#d", mark), "p");
  EXPECT_STREQ(kx::UrlQuery("http://u:p@host:81/a/b?c=1#d", mark), "c=1");
  EXPECT_STREQ(kx::UrlParameter("http://u:p@host:81/a/b?c=1#d", "C", mark), "1");
  EXPECT_STREQ(kx::UrlFragment("http://u:p@host:81/a/b?c#d", mark), "d");
  EXPECT_STREQ(kx::UrlPart("http://host", 2, mark), "");
  EXPECT_STREQ(kx::UrlUser(nullptr, mark), "");
  EXPECT_EQ(kx::GetStringMark(), mark);  // an empty result leaves the position at the mark

  // A URL that is itself a temporary at the same mark, with the buffer
  // growing on the way.
  std::string longUrl = "http://example.org/" + std::string(40000, 'x') + "?k=v";
  kx::AppendString(longUrl.c_str());
  char* path = kx::UrlPart(kx::GetStringBufferBase() + mark, 2, mark);
  EXPECT_EQ(std::string(path), std::string(40000, 'x'));
  EXPECT_EQ(kx::GetStringMark(), mark + 40000);
  kx::SetStringMark(mark);
}

// ---- requests -----------------------------------------------------------

TEST(HttpRequest, GetTextWithAndWithoutPortSuffix) {
  std::vector<char> buffer(kx::http::GetRequestSize("example.org", "SPLIT/3/1"));
  int32_t n = kx::http::FormatGetRequest(buffer.data(), "SPLIT/3/1", "example.org", 80);
  EXPECT_EQ(std::string(buffer.data(), n),
            "GET /SPLIT/3/1 HTTP/1.1\r\nAccept: */*\r\nHost: example.org\r\nConnection: close\r\n\r\n");
  n = kx::http::FormatGetRequest(buffer.data(), "SPLIT/3/1", "example.org", 8080);
  EXPECT_EQ(std::string(buffer.data(), n),
            "GET /SPLIT/3/1 HTTP/1.1\r\nAccept: */*\r\nHost: example.org:8080\r\nConnection: close\r\n\r\n");
  n = kx::http::FormatGetRequest(buffer.data(), "", "example.org", 80);
  EXPECT_EQ(std::string(buffer.data(), n).substr(0, 16), "GET / HTTP/1.1\r\n");
  n = kx::http::FormatHeadRequest(buffer.data(), "SPLIT/3/", "example.org");
  EXPECT_EQ(std::string(buffer.data(), n), "HEAD /SPLIT/3/ HTTP/1.1\r\nAccept: */*\r\nHost: example.org\r\n\r\n");
}

TEST(HttpRequest, BufferFitsAnyPath) {
  std::string path(100000, 'q');
  std::string host(3000, 'h');
  std::vector<char> buffer(kx::http::GetRequestSize(host.c_str(), path.c_str()));
  int32_t n = kx::http::FormatGetRequest(buffer.data(), path.c_str(), host.c_str(), 65535);
  EXPECT_LT(n, static_cast<int32_t>(buffer.size()));
  std::string end = "h:65535\r\nConnection: close\r\n\r\n";
  EXPECT_EQ(std::string(buffer.data(), n).substr(n - end.size()), end);
  EXPECT_EQ(std::string(buffer.data(), 5 + path.size()), "GET /" + path);
}

// ---- response heads -----------------------------------------------------

kx::http::ResponseHead Parse(const std::string& text) {
  return kx::http::ParseResponseHead(text.data(), static_cast<int32_t>(text.size()));
}

TEST(HttpResponseHead, StatusLengthAndChunked) {
  std::string head = "HTTP/1.1 200 OK\r\nServer: x\r\nCONTENT-LENGTH: 1234\r\n\r\nbody";
  auto h = Parse(head);
  EXPECT_EQ(h.complete, 1);
  EXPECT_EQ(h.accepted, 1);
  EXPECT_EQ(h.contentLength, 1234);
  EXPECT_EQ(h.chunked, 0);
  EXPECT_EQ(head.substr(h.bodyOffset), "body");

  h = Parse("HTTP/1.1 200 OK\r\ntransfer-encoding: Chunked\r\n\r\n");
  EXPECT_EQ(h.chunked, 1);
  EXPECT_EQ(h.contentLength, -1);

  h = Parse("HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nX-Note: chunked\r\n\r\n");
  EXPECT_EQ(h.chunked, 0);

  h = Parse("HTTP/1.0 200 OK\r\nContent-Length:77\r\n\r\n");  // no blank after the colon
  EXPECT_EQ(h.contentLength, 77);
  h = Parse("HTTP/1.0 200 OK\nContent-Length: 3\n\nabc");  // bare line feeds
  EXPECT_EQ(h.complete, 1);
  EXPECT_EQ(h.contentLength, 3);
}

TEST(HttpResponseHead, LengthsThatCannotFrameABodyMakeTheHeadInvalid) {
  struct Case {
    const char* lines;
    int invalid;
    int64_t length;
  } cases[] = {
      {"Content-Length: 4294967301", 0, 4294967301LL},  // above 32 bits, not wrapped
      {"Content-Length:\t12 ", 0, 12},
      {"Content-Length: 9223372036854775807", 0, INT64_MAX},
      {"Content-Length: 7\r\nContent-Length: 7", 0, 7},  // a repeat of the same value
      {"Content-Length: 9223372036854775808", 1, -1},
      {"Content-Length: abc", 1, -1},
      {"Content-Length: ", 1, -1},
      {"Content-Length: 0x10", 1, -1},
      {"Content-Length: -5", 1, -1},
      {"Content-Length: +5", 1, -1},
      {"Content-Length: 5 5", 1, -1},
      {"Content-Length: 5\r\nContent-Length: 6", 1, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    auto h = Parse(std::string("HTTP/1.1 200 OK\r\n") + c.lines + "\r\n\r\n");
    EXPECT_EQ(h.complete, 1);
    EXPECT_EQ(h.invalid, c.invalid);
    if (!c.invalid) {
      EXPECT_EQ(h.contentLength, c.length);
    }
  }
  // Both framings given: chunked is noted beside the length and wins later.
  auto h = Parse("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n");
  EXPECT_EQ(h.chunked, 1);
  EXPECT_EQ(h.invalid, 0);
}

TEST(HttpResponseHead, AcceptsOnly200) {
  struct Case {
    const char* status;
    int accepted;
  } cases[] = {
      {"HTTP/1.1 200 OK", 1},      {"HTTP/1.0 200 OK", 1},          {"HTTP/1.1 302 Found", 0},
      {"HTTP/1.1 200", 1},         {"HTTP/1.1 404 Not Found", 0},   {"HTTP/1.1 301 Moved", 0},
      {"HTTP/1.1 500 Error 200", 0}, {"HTTP/1.1 2000 Odd", 0},      {"garbage", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    auto h = Parse(std::string(c.status) + "\r\n\r\n");
    EXPECT_EQ(h.complete, 1);
    EXPECT_EQ(h.accepted, c.accepted);
  }
}

TEST(HttpResponseHead, IncompleteUntilTheEmptyLine) {
  std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n";
  for (size_t n = 0; n < head.size(); ++n) {
    EXPECT_EQ(Parse(head.substr(0, n)).complete, 0) << n;
  }
  auto h = Parse(head);
  EXPECT_EQ(h.complete, 1);
  EXPECT_EQ(h.bodyOffset, static_cast<int32_t>(head.size()));
}

// ---- chunked bodies -----------------------------------------------------

int32_t Collect(void* context, const char* bytes, int32_t count) {
  static_cast<std::string*>(context)->append(bytes, count);
  return 1;
}

// Feeds the body in pieces of the given size; returns the decoded data.
std::string Decode(const std::string& body, size_t piece, kx::http::ChunkDecoder* d, int32_t* ok) {
  std::string out;
  kx::http::StartChunkDecoder(d);
  *ok = 1;
  for (size_t i = 0; i < body.size() && *ok; i += piece) {
    std::string part = body.substr(i, piece);
    *ok = kx::http::FeedChunkDecoder(d, part.data(), static_cast<int32_t>(part.size()), Collect, &out);
  }
  return out;
}

TEST(HttpChunks, DecodesWhateverTheReadBoundaries) {
  std::string data(5000, 'z');
  data[0] = '\r';
  data[4999] = '\n';
  std::string body = "1388\r\n" + data + "\r\n5;ext=1\r\nabcde\r\nA\r\n0123456789\r\n0\r\nTrailer: x\r\n\r\nafter";
  for (size_t piece : {1u, 2u, 3u, 7u, 16u, 1024u, 100000u}) {
    SCOPED_TRACE(piece);
    kx::http::ChunkDecoder d;
    int32_t ok = 0;
    std::string out = Decode(body, piece, &d, &ok);
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(d.state, kx::http::ChunkDone);
    EXPECT_EQ(out, data + "abcde0123456789");
  }
}

// What a chunked body of a first chunk of `size` bytes 'd' and then
// `second` must decode to, checked as it is written.
struct Expected {
  size_t size;
  std::string second;
  size_t position = 0;
  bool right = true;
};

int32_t Check(void* context, const char* bytes, int32_t count) {
  auto* e = static_cast<Expected*>(context);
  static const std::string ds(kx::http::ReadBlockSize, 'd');
  if (e->position + count <= e->size && count <= kx::http::ReadBlockSize) {  // all within the first chunk
    if (memcmp(bytes, ds.data(), count) != 0) e->right = false;
    e->position += count;
    return 1;
  }
  for (int32_t i = 0; i < count; ++i, ++e->position) {
    char want = e->position < e->size ? 'd'
                : e->position - e->size < e->second.size() ? e->second[e->position - e->size]
                                                          : '?';
    if (bytes[i] != want) e->right = false;
  }
  return 1;
}

// The body as the download reads it: blocks of ReadBlockSize bytes.  The
// first chunk's size runs through a whole block's worth of values, so the
// chunk border (the CR LF after the data, the next size line and its CR LF)
// and the last chunk's lines fall on every position of a read block, its
// first and last byte included.
TEST(HttpChunks, BordersOnEveryPositionOfAReadBlock) {
  const size_t block = kx::http::ReadBlockSize;
  const std::string second = "second chunk\r\n with CR LF inside";
  char secondLine[16];
  snprintf(secondLine, sizeof secondLine, "\r\n%x\r\n", static_cast<unsigned>(second.size()));
  const std::string rest = secondLine + second + "\r\n0\r\n\r\n";
  std::string body;
  int failures = 0;
  for (size_t size = block - 24; size < 2 * block - 24 && failures < 5; ++size) {
    char line[16];
    snprintf(line, sizeof line, "%x\r\n", static_cast<unsigned>(size));
    body.assign(line);
    body.append(size, 'd');
    body += rest;
    Expected expected{size, second};
    kx::http::ChunkDecoder d;
    kx::http::StartChunkDecoder(&d);
    int32_t ok = 1;
    for (size_t i = 0; i < body.size() && ok; i += block) {
      int32_t n = static_cast<int32_t>(std::min(block, body.size() - i));
      ok = kx::http::FeedChunkDecoder(&d, body.data() + i, n, Check, &expected);
    }
    if (ok != 1 || d.state != kx::http::ChunkDone || !expected.right ||
        expected.position != size + second.size()) {
      ++failures;
      ADD_FAILURE() << "first chunk of " << size << " bytes, its data ending at block position "
                    << (strlen(line) + size) % block;
    }
  }
}

TEST(HttpChunks, CutBodyIsNotDone) {
  kx::http::ChunkDecoder d;
  int32_t ok = 0;
  EXPECT_EQ(Decode("5\r\nabc", 1024, &d, &ok), "abc");
  EXPECT_EQ(ok, 1);
  EXPECT_NE(d.state, kx::http::ChunkDone);
  Decode("5\r\nabcde\r\n", 1024, &d, &ok);
  EXPECT_NE(d.state, kx::http::ChunkDone);
}

TEST(HttpChunks, MalformedSizeLinesFail) {
  for (const char* body : {"xyz\r\nabc\r\n0\r\n\r\n", "\r\nabc", "-5\r\nabcde\r\n0\r\n\r\n",
                           "5\r\nabcdeXX\r\n0\r\n\r\n", "fffffffff\r\n",
                           // chunk data not followed by exactly CR LF: the
                           // size lied, a framing byte would become data
                           "6\r\nhello\r\n0\r\n\r\n", "5\r\nhello\n0\r\n\r\n", "5\r\nhello\r\r\n0\r\n\r\n"}) {
    SCOPED_TRACE(body);
    kx::http::ChunkDecoder d;
    int32_t ok = 1;
    Decode(body, 1024, &d, &ok);
    EXPECT_EQ(ok, 0);
    EXPECT_EQ(d.state, kx::http::ChunkError);
  }
  std::string endless(1000, '1');  // a size line with no end in sight
  kx::http::ChunkDecoder d;
  int32_t ok = 1;
  Decode(endless, 1024, &d, &ok);
  EXPECT_EQ(ok, 0);
}

TEST(HttpChunks, FailedWriteStopsTheBody) {
  kx::http::ChunkDecoder d;
  kx::http::StartChunkDecoder(&d);
  std::string body = "3\r\nabc\r\n0\r\n\r\n";
  auto refuse = [](void*, const char*, int32_t) -> int32_t { return 0; };
  EXPECT_EQ(kx::http::FeedChunkDecoder(&d, body.data(), static_cast<int32_t>(body.size()), refuse, nullptr), 0);
  EXPECT_EQ(d.state, kx::http::ChunkError);
}

}  // namespace

// ---- argument check -----------------------------------------------------

namespace {

TEST(HttpCheck, RequestsBeforeTheNetworkStartedReportInitNeeded) {
  // This program never calls InitNetwork.
  kxtest::ReportRecorder recorder;
  EXPECT_EQ(kx::HttpDownloadFile(nullptr, "unused"), 0);
  ASSERT_EQ(recorder.count(), 1u);
  EXPECT_EQ(recorder.lastKey(), "InitNeeded");
  EXPECT_EQ(recorder.lastText(), "InitNetwork must be called successfuly before using any HTTP commands.");
  recorder.clear();
  int32_t mark = kx::GetStringMark();
  EXPECT_STREQ(kx::HttpQueryHeader(nullptr, mark), "");
  kx::SetStringMark(mark);
  EXPECT_EQ(recorder.lastKey(), "InitNeeded");
  recorder.clear();
  // The URL functions need no network.
  EXPECT_EQ(kx::UrlPort("http://h:99/"), 99);
  EXPECT_EQ(recorder.count(), 0u);
}

}  // namespace
