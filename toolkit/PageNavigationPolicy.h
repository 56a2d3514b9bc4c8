#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/Clock.h"

namespace tsd {

// What a page viewer lets happen to the page it shows. The page is input from outside:
// the main frame keeps it, only the viewer's own loads show it anew, no frame shows
// another local file or goes to the web, and links the user clicks may go to the desktop
// instead.
//
// Addresses are as WebKit gives them; the page's own address is the one it was loaded
// at ("about:blank" for a page given as text without one).
class PageNavigationPolicy {
  public:
    // `clock` tells how long ago the user acted; it must outlive the policy.
    explicit PageNavigationPolicy(const Clock& clock = Clock::system()) : clock_(&clock) {}

    // What is asked: a navigation of some frame, a new window, or the response that
    // would be shown.
    enum class Decision { Navigation, NewWindow, Response };
    enum class NavigationType { LinkClicked, FormSubmitted, BackForward, Reload, FormResubmitted,
                                Other };

    struct Request {
        Decision decision = Decision::Navigation;
        NavigationType type = NavigationType::Other;
        bool userGesture = false;
        std::string address;
        // Responses only: whether it is the main frame's document, and whether the view
        // can show its type (one it cannot would be saved as a download).
        bool mainFrameDocument = false;
        bool typeShown = true;
        // Navigations only: the mouse button WebKit names for it, the user's own press on
        // the link; 0 when none did (a key, or the page's script clicking a link).
        unsigned mouseButton = 1;
    };

    enum class Verdict {
        Allow,
        // Refused: the page itself tried it.
        Refuse,
        // Not followed, and not the page's doing: the user's click went to the desktop,
        // or leads nowhere the view shows.
        Decline,
    };

    // Asked with the address of a link the user clicked (or a window the user opened);
    // answering true means the desktop took it.
    using HandToDesktop = std::function<bool(const std::string& address)>;

    // The viewer is about to load the page at `address` itself.
    void startOwnLoad(const std::string& address);
    // The page's process ended: the loads sent to it are gone with it.
    void processEnded();
    // The user pressed a key or a button, or touched the view: the link this leads to may go
    // to the desktop. One address per act: a page's script clicking more links while it
    // holds the user's gesture hands nothing more over. The page may navigate by itself
    // anew (see kMovesBetweenActs), as it may after userScrolled.
    // `pressedAtMs` is a button's or a finger's press time as the display stamped it
    // (milliseconds, wrapping around), when it says.
    void userActed(std::optional<std::uint32_t> pressedAtMs = std::nullopt);
    void userScrolled() { movesLeft_ = kMovesBetweenActs; }
    // Presses on one link this close together are one act of the user (a double click): its
    // address goes to the desktop once.
    void setDoubleClickMs(unsigned ms) { doubleClickMs_ = ms; }
    // The page put its main frame on its frame text ("about:srcdoc"), which blanks it: until
    // the viewer's next own load, no frame of the page loads frame text. (WebKit does not
    // say which frame a navigation is for, only which one then shows it.)
    void keepFrameTextOut() { frameTextKeptOut_ = true; }

    // Navigations the page may make by itself between two acts of the user or the viewer's
    // own loads, in any of its frames: moves within a document (to an anchor), frames'
    // loads, and whatever it tries that is refused (web addresses among them). Each costs
    // the program work: a move waits in its memory until it gets to it, and WebKit makes a
    // page's move whatever it is told, so a page moving without end makes the program grow
    // without end. A page's own script needs a few.
    static constexpr unsigned kMovesBetweenActs = 100;
    // The longest address a navigation may have, in bytes: beyond any real page's, and short
    // enough that the page's moves cost the program little. WebKit hands each address
    // whole from the page's process to the program and keeps each move in its history.
    static constexpr std::size_t kLongestAddress = 8192;

    Verdict decide(const Request& request, const HandToDesktop& handToDesktop);

    // Whether the page tried something refused since the viewer's last own load.
    bool pageRefused() const { return pageRefused_; }
    // Whether the page went on navigating with no moves left, or moved to an address too
    // long: WebKit makes a page's move whatever it is told, so only ending the page's
    // process stops it.
    bool movesWithoutEnd() const { return movesWithoutEnd_; }
    const std::string& pageAddress() const { return page_; }
    // Whether `address` names the page's own document, under any spelling of a file
    // path and with any fragment.
    bool isThePage(std::string_view address) const;

  private:
    Verdict refuse();
    // One of the page's moves, if it has any left; none left marks it as moving without end.
    bool spendMove();
    bool isOwnLoad(const Request& request) const;
    // Allow or Refuse, without marking the page.
    Verdict decideNavigation(const Request& request) const;

    std::string page_ = "about:blank";
    // The viewer's own loads of the page not yet let through: only these load the page
    // anew. Counted, not flagged: loads sent one after another are each asked in turn.
    unsigned ownLoadsPending_ = 0;
    bool pageRefused_ = false;
    struct Act {
        double handledUs;  // when the program handled it, by its clock
        std::optional<std::uint32_t> pressedAtMs;
    };
    // Takes an act of the user not yet spent, if one is still recent. A link the user pressed
    // takes the newest, its own press, and leaves the others: presses made before the page
    // handled the first each lead to their own link, and a click on text before does not
    // lend its time. Any other navigation made in the user's gesture (a key, the page's
    // script) takes the newest, the act the page handles at the latest, and the older ones go
    // with it: a later act does not spend earlier ones.
    std::optional<Act> spendAct(bool linkPressed);
    bool oneDoubleClick(const Act& a, const Act& b) const;

    const Clock* clock_;
    // The acts of the user not yet spent on a link. Two clicks made before the page has
    // handled the first are two acts; an act the page has had time to handle and did not
    // spend on a link is gone, so acts made while reading (keys, clicks on text) do not pile
    // up for a later click to hand over at once. The page gets an act when the program
    // handles it, so its time to spend it runs from then.
    static constexpr std::size_t kActsKept = 4;
    static constexpr double kActLifetimeUs = 2e6;
    std::deque<Act> acts_;
    unsigned doubleClickMs_ = 400;
    // The address the user's last act handed to the desktop, and that act.
    std::string lastHanded_;
    std::optional<Act> lastHandedAct_;
    unsigned movesLeft_ = kMovesBetweenActs;
    bool movesWithoutEnd_ = false;
    bool frameTextKeptOut_ = false;
};

}  // namespace tsd
