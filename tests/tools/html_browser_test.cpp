// The HTML page in a real browser: headless Chromium loads the example's
// page, runs its script and dumps the DOM, which must show the sheet tabs,
// a known cell's displayed text, and the tab switch: by the address
// (#sheet-N, what a link to a sheet does) and by a click on a tab, made by a
// small harness page that holds the page in a frame.  When Chromium cannot
// be had or cannot start, the test is skipped with the reason, never passed.
#include <gtest/gtest.h>
#include <unistd.h>


#include "tool_run.h"

namespace qpwtest {
namespace {

class HtmlInBrowser : public ::testing::Test {
 protected:
  void SetUp() override {
    RunResult found = RunProgram({(kSourceDir / "scripts" / "ensure-chromium").string()});
    if (found.exitCode != 0) GTEST_SKIP() << "no Chromium: " << found.err;
    chromium_ = Lines(found.out).empty() ? "" : Lines(found.out).back();
    RunResult r = RunProgram({kQpwview, "-q", "--format", "html", "-o", tmp_.path().string(), kExample.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    page_ = tmp_ / "example.html";
  }

  // The DOM after the page's script ran; skips the test when the browser
  // does not start.
  std::string Dom(const std::string& url, const std::vector<std::string>& flags = {}) {
    TempDir profile;
    std::vector<std::string> args = {"timeout", "90", chromium_, "--headless", "--disable-gpu", "--disable-quic",
                                     "--no-first-run", "--disable-background-networking",
                                     "--disable-component-update", "--disable-sync",
                                     "--user-data-dir=" + profile.path().string()};
    if (geteuid() == 0) args.push_back("--no-sandbox");
    args.insert(args.end(), flags.begin(), flags.end());
    args.push_back("--dump-dom");
    args.push_back(url);
    RunResult r = RunProgram(args);
    if (r.exitCode != 0 || r.out.find("<html") == std::string::npos) {
      std::vector<std::string> err = Lines(r.err);
      std::string tail;
      for (size_t i = err.size() > 5 ? err.size() - 5 : 0; i < err.size(); ++i) tail += err[i] + "\n";
      skipped_ = "Chromium did not start (exit " + std::to_string(r.exitCode) + "): " + tail;
      return "";
    }
    return r.out;
  }

  // The DOM is searched with plain string scans: <regex> under sanitizers
  // at -O1 draws a false -Wmaybe-uninitialized from g++ 12.

  // Opening tag of the element with `id`.
  static std::string TagOf(const std::string& dom, const std::string& id) {
    const std::string attr = "id=\"" + id + "\"";
    for (size_t at = dom.find(attr); at != std::string::npos; at = dom.find(attr, at + 1)) {
      const size_t open = dom.rfind('<', at);
      const size_t close = dom.find('>', at);
      if (open == std::string::npos || close == std::string::npos || dom.find('>', open) < at) continue;
      return dom.substr(open, close + 1 - open);
    }
    return "";
  }

  // Each link to a sheet: its address (#sheet-N), its opening tag, and its
  // text when the link holds only text.
  struct Tab {
    std::string href, tag, text;
    bool textOnly = false;
  };
  static std::vector<Tab> SheetLinks(const std::string& dom) {
    std::vector<Tab> links;
    const std::string start = "<a href=\"#sheet-";
    for (size_t at = dom.find(start); at != std::string::npos; at = dom.find(start, at + 1)) {
      const size_t digits = at + start.size();
      const size_t quote = dom.find_first_not_of("0123456789", digits);
      const size_t close = dom.find('>', at);
      if (quote == digits || quote == std::string::npos || dom[quote] != '"' || close == std::string::npos) continue;
      const size_t endText = dom.find('<', close);
      if (endText == std::string::npos) continue;
      const size_t href = at + std::string("<a href=\"").size();
      links.push_back({dom.substr(href, quote - href), dom.substr(at, close + 1 - at),
                       dom.substr(close + 1, endText - close - 1), dom.compare(endText, 4, "</a>") == 0});
    }
    return links;
  }

  static std::vector<std::string> Tabs(const std::string& dom) {
    std::vector<std::string> tabs;
    for (const Tab& t : SheetLinks(dom))
      if (t.tag.compare(t.href.size() + 9, 12, "\" role=\"tab\"") == 0 && t.textOnly) tabs.push_back(t.text);
    return tabs;
  }

  static std::string ActiveTab(const std::string& dom) {
    for (const Tab& t : SheetLinks(dom))
      if (t.tag.find("class=\"active\"") != std::string::npos) return t.href;
    return "";
  }

  TempDir tmp_;
  std::string chromium_;
  fs::path page_;
  std::string skipped_;
};

TEST_F(HtmlInBrowser, TabsCellsAndSwitch) {
  std::string first = Dom("file://" + page_.string());
  if (!skipped_.empty()) GTEST_SKIP() << skipped_;
  EXPECT_EQ(Tabs(first), (std::vector<std::string>{"Summary", "Formats", "Text &amp; fonts", "Empty", "Chart data"}));
  // The script marks the shown sheet's tab; only the first sheet shows.
  EXPECT_EQ(ActiveTab(first), "#sheet-1");
  EXPECT_EQ(TagOf(first, "sheet-1").find("hidden"), std::string::npos) << TagOf(first, "sheet-1");
  EXPECT_NE(TagOf(first, "sheet-2").find("hidden"), std::string::npos) << TagOf(first, "sheet-2");
  // Known cells as the notebook shows them, with their alignment and font.
  EXPECT_NE(first.find("<td class=\"r\">($299.85)</td>"), std::string::npos);
  // A label wider than its column runs on over the empty cell beside it.
  EXPECT_NE(first.find("<td class=\"c b u\" colspan=\"2\">Quarterly stock</td>"), std::string::npos);
  EXPECT_NE(first.find("<td class=\"r\">$1,234,567.89</td>"), std::string::npos);

  std::string second = Dom("file://" + page_.string() + "#sheet-2");
  if (!skipped_.empty()) GTEST_SKIP() << skipped_;
  EXPECT_EQ(ActiveTab(second), "#sheet-2");
  EXPECT_NE(TagOf(second, "sheet-1").find("hidden"), std::string::npos) << TagOf(second, "sheet-1");
  EXPECT_EQ(TagOf(second, "sheet-2").find("hidden"), std::string::npos) << TagOf(second, "sheet-2");
}

// The harness clicks the third tab once the page has loaded and writes the
// sheets' states before and after the switch into its own DOM.
TEST_F(HtmlInBrowser, ClickOnATabSwitchesTheSheet) {
  WriteFile(tmp_ / "harness.html", R"(<!DOCTYPE html><html><body><pre id="result">no click</pre>
<iframe id="page" src="example.html"></iframe>
<script>
var frame = document.getElementById('page');
frame.addEventListener('load', function () {
  var doc = frame.contentDocument;
  function state() {
    return Array.prototype.map.call(doc.querySelectorAll('section.sheet'), function (s) {
      return s.id + (s.hidden ? ':hidden' : ':shown');
    }).join(' ') + ' active=' + (doc.querySelector('nav#tabs a.active') || {}).textContent;
  }
  var before = state();
  frame.contentWindow.addEventListener('hashchange', function () {
    document.getElementById('result').textContent = 'before ' + before + ' after ' + state();
  });
  doc.querySelector('nav#tabs a[href="#sheet-3"]').click();
});
</script></body></html>
)");
  std::string dom = Dom("file://" + (tmp_ / "harness.html").string(),
                        {"--allow-file-access-from-files", "--virtual-time-budget=10000"});
  if (!skipped_.empty()) GTEST_SKIP() << skipped_;
  EXPECT_NE(dom.find("<pre id=\"result\">before sheet-1:shown sheet-2:hidden sheet-3:hidden sheet-4:hidden sheet-5:hidden "
                     "active=Summary after sheet-1:hidden sheet-2:hidden sheet-3:shown sheet-4:hidden sheet-5:hidden "
                     "active=Text &amp; fonts</pre>"),
            std::string::npos)
      << dom.substr(0, 400);
}

}  // namespace
}  // namespace qpwtest
