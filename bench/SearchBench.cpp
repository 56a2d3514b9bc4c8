// Runs the browser's search over a documentation database loaded exactly as the browser
// window loads it, and compares its time with plain case-sensitive memmem counting over the
// same texts in the same run.
//
//   bench_search [--list] FILE 'terms'
//   bench_search [--list] --short-pages N --commas C
// FILE is a documentation database; --short-pages N searches N short pages made in memory
// instead (a tenth of them top-level, each with nine children), and --commas C searches a
// line of C commas instead of 'terms'. The case of a pasted line of commas:
//   bench_search --short-pages 200000 --commas 2000
// prints: nodes=N hits=K search_ms=A memmem_ms=B ratio=A/B
// where N is the number of pages the search reads (the top-level pages and their children),
// A the best of several searches (the case folding is done once, before, as in the window),
// and B the best of several passes that count every term with memmem over the same names
// and contents, without folding. A second line gives the one-time folding cost, one memmem
// pass of the first term alone (the least a search must read) with the ratio to it, and
// whether the hits equal those of a plain reading of the search rules (fold every text at
// every test, count with std::string::find). With --list the hits come first, best first, one
// "score<TAB>name" a line.

#include <glib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/DocumentationDatabase.h"
#include "bench/BenchLoad.h"
#include "browser/DocumentationSearch.h"
#include "toolkit/Text.h"

namespace {
using tsd::DocumentationSearch;
using tsd::bench::Clock;
using tsd::bench::msSince;

std::size_t memmemCount(const std::string& text, std::string_view term) {
    if (term.empty())
        return 0;
    std::size_t count = 0;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (const void* found =
               memmem(at, static_cast<std::size_t>(end - at), term.data(), term.size())) {
        ++count;
        at = static_cast<const char*>(found) + term.size();
    }
    return count;
}

// The search rules read literally: a contains test, then field counts, each comparing
// freshly folded texts.
std::int64_t fieldCount(const std::string& text, const std::string& term) {
    const std::string s = tsd::Text::fold(text), t = tsd::Text::fold(term);
    if (t.empty())
        return 1;
    std::int64_t fields = 1;
    for (std::size_t at = s.find(t); at != std::string::npos; at = s.find(t, at + t.size()))
        ++fields;
    return fields;
}

bool contains(const std::string& text, const std::string& term) {
    return !term.empty() && tsd::Text::find(text, term) != std::string::npos;
}

std::vector<DocumentationSearch::Hit> reference(const tsd::DocumentationNodes& items,
                                                std::string_view searchText) {
    std::vector<std::string> terms;
    for (auto term : DocumentationSearch::splitTerms(searchText))
        terms.emplace_back(term);
    std::vector<DocumentationSearch::Hit> hits;
    for (const auto& item : items) {
        for (const auto& t : terms) {
            if (contains(item->Name, t)) {
                hits.push_back({item, (fieldCount(item->Name, t) - 1) * 1000});
                break;
            }
        }
        for (const auto& c : item->Children) {
            for (const auto& t : terms) {
                if (contains(c->Name, t) || contains(c->Content, t)) {
                    hits.push_back(
                        {c, (fieldCount(c->Name, t) - 1) * 1000 + (fieldCount(c->Content, t) - 1)});
                    break;
                }
            }
        }
    }
    std::stable_sort(hits.begin(), hits.end(),
                     [](const auto& a, const auto& b) { return a.score > b.score; });
    return hits;
}

// `count` short pages: a tenth of them top-level pages, each with nine children.
tsd::DocumentationNodes shortPages(std::size_t count) {
    tsd::DocumentationNodes items;
    std::size_t made = 0;
    const auto make = [&made](const char* kind) {
        auto node = std::make_shared<tsd::DocumentationObject>();
        node->ID = static_cast<std::int64_t>(made);
        node->Name = std::string(kind) + " " + std::to_string(made);
        node->Content = "<p>Short page " + std::to_string(made) + " on grid rows.</p>";
        ++made;
        return node;
    };
    while (made < count) {
        auto top = make("Class");
        for (int i = 0; i < 9 && made < count; ++i) {
            auto child = make("Method");
            child->ParentRef = top;
            top->Children.push_back(std::move(child));
        }
        items.push_back(std::move(top));
    }
    return items;
}

bool readCount(const char* text, std::size_t& count) {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0')
        return false;
    count = static_cast<std::size_t>(value);
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    bool list = false;
    std::optional<std::size_t> shortPageCount, commaCount;
    std::vector<std::string> args;
    bool usable = true;
    for (int i = 1; i < argc; ++i) {
        std::size_t count = 0;
        if (std::strcmp(argv[i], "--list") == 0) {
            list = true;
        } else if (std::strcmp(argv[i], "--short-pages") == 0) {
            usable = usable && i + 1 < argc && readCount(argv[++i], count);
            shortPageCount = count;
        } else if (std::strcmp(argv[i], "--commas") == 0) {
            usable = usable && i + 1 < argc && readCount(argv[++i], count);
            commaCount = count;
        } else {
            args.emplace_back(argv[i]);
        }
    }
    // The pages come from a database file or are made; the search text is given or made.
    const std::size_t given = (shortPageCount ? 0 : 1) + (commaCount ? 0 : 1);
    if (!usable || args.size() != given) {
        std::fprintf(stderr,
                     "usage: %s [--list] DATABASE|--short-pages N 'terms'|--commas N\n"
                     "       (pages from a database or made; the search text given or "
                     "made)\n",
                     argv[0]);
        return 2;
    }
    const std::string searchText = commaCount ? std::string(*commaCount, ',') : args.back();

    std::shared_ptr<tsd::DocumentationDatabase> reader;
    tsd::DocumentationNodes made;
    if (shortPageCount) {
        made = shortPages(*shortPageCount);
    } else {
        GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
        reader = tsd::bench::load(args.front(), loop);
        g_main_loop_unref(loop);
        if (!reader)
            return 1;
    }
    const tsd::DocumentationNodes& items = reader ? reader->Items : made;

    const auto foldStart = Clock::now();
    const DocumentationSearch search(items);
    const double foldMs = msSince(foldStart);

    // Best of several runs: the machine may be busy with other work.
    constexpr int kRuns = 7;
    std::vector<DocumentationSearch::Hit> hits;
    double searchMs = 1e300;
    for (int run = 0; run < kRuns; ++run) {
        const auto start = Clock::now();
        hits = search.search(searchText);
        searchMs = std::min(searchMs, msSince(start));
    }

    const auto terms = DocumentationSearch::splitTerms(searchText);
    std::size_t sink = 0;
    const auto memmemPass = [&](const std::vector<std::string_view>& passTerms) {
        double best = 1e300;
        for (int run = 0; run < kRuns; ++run) {
            const auto start = Clock::now();
            for (const auto& term : passTerms) {
                for (const auto& item : items) {
                    sink += memmemCount(item->Name, term);
                    for (const auto& child : item->Children)
                        sink += memmemCount(child->Name, term) + memmemCount(child->Content, term);
                }
            }
            best = std::min(best, msSince(start));
        }
        return best;
    };
    const double memmemMs = memmemPass(terms);
    const double firstTermMs = memmemPass({terms.front()});

    const auto expected = reference(items, searchText);
    bool identical = expected.size() == hits.size();
    for (std::size_t i = 0; identical && i < hits.size(); ++i)
        identical = expected[i].node == hits[i].node && expected[i].score == hits[i].score;

    if (list) {
        for (const auto& hit : hits)
            std::printf("%lld\t%s\n", static_cast<long long>(hit.score), hit.node->Name.c_str());
    }
    std::printf("nodes=%zu hits=%zu search_ms=%.2f memmem_ms=%.2f ratio=%.2f\n", search.size(),
                hits.size(), searchMs, memmemMs, searchMs / memmemMs);
    std::printf(
        "terms=%zu fold_once_ms=%.1f memmem_first_term_ms=%.2f ratio_first_term=%.2f "
        "identical=%s\n",
        terms.size(), foldMs, firstTermMs, searchMs / firstTermMs, identical ? "yes" : "no");
    if (reader)
        reader->Close();
    return identical ? 0 : 1;
}
