// Which site a saved password belongs to, and where it may be filled.
#include "core/passwords/site_origin.h"

#include <gtest/gtest.h>

namespace nuve::core {
namespace {

TEST(SiteOrigin, IsSchemeHostAndPortOfHttpAndHttpsPagesOnly) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://Example.COM/login?next=/a#top", "https://example.com"},
      {"https://example.com:443/", "https://example.com"},
      {"http://example.com:80/x", "http://example.com"},
      {"http://127.0.0.1:8080/login", "http://127.0.0.1:8080"},
      {"https://example.com:8443", "https://example.com:8443"},
      {"HTTP://user:secret@example.com/", "http://example.com"},
      {"http://[::1]:8080/", "http://[::1]:8080"},
      {"https://例子.测试/登录", "https://xn--fsqu00a.xn--0zwm56d"},
      {"file:///etc/passwd", ""},
      {"nuve://start", ""},
      {"about:blank", ""},
      {"data:text/html,<form>", ""},
      {"javascript:alert(1)", ""},
      {"http:///path", ""},
      {"not a url", ""},
      {"", ""},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(SiteOriginOf(url), origin) << url;
  EXPECT_EQ(SiteOriginOf(std::string("https://a.test\0.evil", 19)), "");
}

TEST(SiteOrigin, FillsOnlyOnTheVerySameOrigin) {
  EXPECT_TRUE(MayFillOn("https://a.test", SiteOriginOf("https://a.test/login")));
  EXPECT_FALSE(MayFillOn("https://a.test", SiteOriginOf("http://a.test/login"))) << "never https's on http";
  EXPECT_FALSE(MayFillOn("https://a.test:8443", SiteOriginOf("http://a.test:8443/login")));
  EXPECT_FALSE(MayFillOn("http://a.test", SiteOriginOf("https://a.test/")));
  EXPECT_FALSE(MayFillOn("https://a.test", SiteOriginOf("https://login.a.test/")));
  EXPECT_FALSE(MayFillOn("https://a.test", SiteOriginOf("https://a.test:444/")));
  EXPECT_FALSE(MayFillOn("", SiteOriginOf("file:///x")));
  EXPECT_EQ(SiteHostOf("https://a.test:8443"), "a.test");
  EXPECT_EQ(SiteHostOf("http://[::1]:8080"), "[::1]");
  EXPECT_EQ(SiteHostOf("https://a.test/path"), "") << "an address is no origin";
}

}  // namespace
}  // namespace nuve::core
