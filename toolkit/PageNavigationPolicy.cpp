#include "toolkit/PageNavigationPolicy.h"

#include <glib.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "toolkit/Text.h"

namespace tsd {

namespace {

std::string_view withoutFragment(std::string_view address) {
    return address.substr(0, address.find('#'));
}

// The scheme of an absolute address, empty when it has none.
std::string_view schemeOf(std::string_view address) {
    // No scheme is this long: only what could be one is looked at, however long the address.
    constexpr std::size_t kLongestScheme = 64;
    const std::size_t colon = address.find(':');
    if (colon == std::string_view::npos || colon > kLongestScheme)
        return {};
    // GLib's schemes are interned: the view outlives the call.
    const char* scheme = g_uri_peek_scheme(std::string(address.substr(0, colon + 1)).c_str());
    return scheme ? std::string_view(scheme) : std::string_view();
}

// The address with its percent escapes undone, so that one path spelled two ways gives
// one text; as it is when its escapes are not valid.
std::string unescaped(std::string_view address) {
    const std::string text(address);
    std::unique_ptr<char, decltype(&g_free)> plain(g_uri_unescape_string(text.c_str(), nullptr),
                                                   g_free);
    return plain ? std::string(plain.get()) : text;
}

bool isOneOf(std::string_view scheme, std::initializer_list<std::string_view> schemes) {
    for (const auto s : schemes) {
        if (Text::equals(scheme, s))
            return true;
    }
    return false;
}

// Whether `address` may be a move within a document a frame of the page shows. Only the
// page and frames of its own text show documents, and web frames would, were they let
// load: a fragment of any other address moves nothing, as nothing is shown there.
bool mayMoveWithinADocument(std::string_view address) {
    return address.find('#') != std::string_view::npos &&
           isOneOf(schemeOf(address), {"file", "about", "http", "https"});
}

}  // namespace

void PageNavigationPolicy::startOwnLoad(const std::string& address) {
    page_ = address.empty() ? "about:blank" : address;
    ++ownLoadsPending_;
    pageRefused_ = false;
    acts_.clear();
    lastHanded_.clear();
    lastHandedAct_.reset();
    movesLeft_ = kMovesBetweenActs;
    movesWithoutEnd_ = false;
    frameTextKeptOut_ = false;
}

void PageNavigationPolicy::userActed(std::optional<std::uint32_t> pressedAtMs) {
    if (acts_.size() >= kActsKept)
        acts_.pop_front();
    acts_.push_back({clock_->microseconds(), pressedAtMs});
    movesLeft_ = kMovesBetweenActs;
}

std::optional<PageNavigationPolicy::Act> PageNavigationPolicy::spendAct(bool linkPressed) {
    const double now = clock_->microseconds();
    while (!acts_.empty() && now - acts_.front().handledUs > kActLifetimeUs)
        acts_.pop_front();
    if (acts_.empty())
        return std::nullopt;
    // The newest is the press that led here: an act before it (a click on text) stays
    // unspent until it goes, and does not stand in for this press's time.
    const Act made = acts_.back();
    if (linkPressed)
        acts_.pop_back();
    else
        acts_.clear();
    return made;
}

// Two presses are one double click when they were made within the double-click time, by
// their own times as the toolkit judges it: the program may handle them far closer together
// or further apart (after a busy moment, or with one waiting behind the other). Where either
// has no time of its own (a key, a press the display did not stamp), the times the program
// handled them are what is known.
bool PageNavigationPolicy::oneDoubleClick(const Act& a, const Act& b) const {
    if (a.pressedAtMs && b.pressedAtMs) {
        // The display's times wrap around: the nearer way round is the true one.
        const auto apart =
            static_cast<std::int64_t>(static_cast<std::int32_t>(*a.pressedAtMs - *b.pressedAtMs));
        return std::abs(apart) <= static_cast<std::int64_t>(doubleClickMs_);
    }
    return std::abs(a.handledUs - b.handledUs) <= doubleClickMs_ * 1000.0;
}

void PageNavigationPolicy::processEnded() {
    ownLoadsPending_ = 0;
}

bool PageNavigationPolicy::isThePage(std::string_view address) const {
    const std::string_view document = withoutFragment(address);
    if (document == page_)
        return true;
    return Text::equals(schemeOf(document), "file") && Text::equals(schemeOf(page_), "file") &&
           unescaped(document) == unescaped(page_);
}

PageNavigationPolicy::Verdict PageNavigationPolicy::refuse() {
    pageRefused_ = true;
    return Verdict::Refuse;
}

bool PageNavigationPolicy::spendMove() {
    if (movesLeft_ == 0) {
        movesWithoutEnd_ = true;
        return false;
    }
    --movesLeft_;
    return true;
}

bool PageNavigationPolicy::isOwnLoad(const Request& request) const {
    // The page loaded anew by the page (a reload, the history, a form sent to itself) runs
    // its scripts again and so loads without end: only the viewer's own loads show it, each
    // once and without a fragment.
    return request.decision == Decision::Navigation && ownLoadsPending_ > 0 &&
           (request.type == NavigationType::LinkClicked || request.type == NavigationType::Other) &&
           request.address.find('#') == std::string::npos && isThePage(request.address);
}

PageNavigationPolicy::Verdict PageNavigationPolicy::decide(const Request& request,
                                                           const HandToDesktop& handToDesktop) {
    if (request.decision == Decision::Response) {
        // Only here does WebKit tell the main frame from the others: whatever a script, a
        // refresh or a form would put in its place, the main frame keeps the page.
        if (request.mainFrameDocument && !isThePage(request.address))
            return refuse();
        // What the view cannot show would be saved as a download.
        return request.typeShown ? Verdict::Allow : refuse();
    }
    if (isOwnLoad(request)) {
        --ownLoadsPending_;
        return Verdict::Allow;
    }
    // Only what the user follows goes to the desktop: a page's own script clicking a
    // link, loads started from code, frames and redirects are the page's own business. So
    // are the links a script clicks while it holds the user's gesture after the first.
    const std::optional<Act> act =
        request.userGesture && (request.decision == Decision::NewWindow ||
                                request.type == NavigationType::LinkClicked)
            ? spendAct(request.mouseButton != 0)
            : std::nullopt;
    const bool byTheUser = act.has_value();
    // No real link is this long: it goes nowhere, not to the desktop either.
    const bool tooLong = request.address.size() > kLongestAddress;
    if (byTheUser && !tooLong && handToDesktop) {
        // The second press of a double click on a link is the same act: the desktop has the
        // address already.
        // (Two presses made before the page handled the first are spent newest first.)
        const bool again = request.address == lastHanded_ && lastHandedAct_ &&
                           oneDoubleClick(*act, *lastHandedAct_);
        if (again || handToDesktop(request.address)) {
            lastHanded_ = request.address;
            lastHandedAct_ = act;
            return Verdict::Decline;
        }
    }
    // Whatever else the page does by itself, in any frame, spends one of its moves.
    if (!byTheUser && !spendMove())
        return refuse();
    if (tooLong) {
        // WebKit makes the page's move within a document it shows whatever it is told: one
        // this long would stay in the program, so the page ends here.
        if (!byTheUser && mayMoveWithinADocument(request.address))
            movesWithoutEnd_ = true;
        return byTheUser ? Verdict::Decline : refuse();
    }
    // The page opens no windows.
    if (request.decision == Decision::NewWindow)
        return byTheUser ? Verdict::Decline : refuse();
    // A link the user clicks that leads nowhere the view shows (a mail address, a file
    // beside the page) leaves the page as it is; the page did nothing wrong.
    if (decideNavigation(request) == Verdict::Refuse)
        return byTheUser ? Verdict::Decline : refuse();
    return Verdict::Allow;
}

PageNavigationPolicy::Verdict PageNavigationPolicy::decideNavigation(const Request& request) const {
    const std::string_view address = request.address;
    if (isThePage(address)) {
        // Only the viewer loads the page anew (see isOwnLoad). A form sent to the page itself
        // is a full load, whatever fragment it carries.
        if (request.type == NavigationType::Reload || request.type == NavigationType::BackForward ||
            request.type == NavigationType::FormSubmitted ||
            request.type == NavigationType::FormResubmitted)
            return Verdict::Refuse;
        // A move to an anchor stays in the document: the exact address, only the
        // fragment differing.
        if (address.find('#') != std::string_view::npos && withoutFragment(address) == page_)
            return Verdict::Allow;
        return Verdict::Refuse;
    }
    // Frames of the page's own text; the main frame is kept at the response. No frame
    // shows another local file (a file of the user's, or a folder listing, under the page's
    // name), an empty page (which has no response and would take the page's place), or a
    // scheme the view cannot show, whose error page would. Data and blob addresses are what
    // a page's script makes up to save as a download, which, refused only at its response,
    // would keep the network process alive.
    // Nor does any frame go to the web: web addresses are the desktop's, and the view asks
    // the network for none. WebKit does not say which frame a navigation is for, and a
    // refresh, a script or a form of the page moving the main frame there would have its
    // request reach the web before the response could be refused (a link or form would
    // even move the page to a fresh process first, leaving it blank). A web frame would
    // show nothing anyway: a page shows no frames.
    if (address == "about:srcdoc" && !frameTextKeptOut_)
        return Verdict::Allow;
    return Verdict::Refuse;
}

}  // namespace tsd
