#pragma once

#include <cstddef>
#include <memory>

#include "toolkit/DeferredCall.h"
#include "toolkit/GLibDeleters.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitOptionMenu WebKitOptionMenu;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkCssProvider GtkCssProvider;
typedef union _GdkEvent GdkEvent;
typedef struct _cairo_rectangle_int cairo_rectangle_int_t;
typedef cairo_rectangle_int_t GdkRectangle;

namespace tsd::ui {

// The list of a select element in a web view, shown as a menu of the program's own rather
// than WebKit's: WebKit's lays each entry out whole, and one entry of a few thousand
// characters made a window wider than the display takes, which ended the program. Here each
// entry shows the start of its first line, as wide as the display allows, and its tooltip
// as a page's tooltip; the menu is no taller than the display and scrolls. A list of more
// than kMostEntries entries stays closed.
//
// Made for a view and let go before it (WebKit ends the program when it gets back a list
// after the list's view has gone): the list shown closes with the next load, when the page's
// process ends, when WebKit closes it, and with this object. Choosing an entry selects it in
// the page; Escape or a click elsewhere leaves the page's choice. UI thread only.
class OptionMenuPopup {
  public:
    // The menu is built whole, at one click on a page without script: 1,000 entries hold
    // the program for about half a second, and each further entry holds it longer.
    static constexpr unsigned kMostEntries = 1000;
    // What an entry's label shows: the start of its first line.
    static constexpr std::size_t kLabelChars = 100;

    explicit OptionMenuPopup(WebKitWebView* view);
    ~OptionMenuPopup();
    OptionMenuPopup(const OptionMenuPopup&) = delete;
    OptionMenuPopup& operator=(const OptionMenuPopup&) = delete;

  private:
    void show(WebKitOptionMenu* list, GdkEvent* event, const GdkRectangle* around);
    // The menu of the list's entries, each no wider than `widest` points; `selected` is set
    // to the entry the page has selected, if it can be chosen.
    GtkWidget* buildMenu(WebKitOptionMenu* list, int widest, GtkWidget** selected);
    void choose(unsigned index);
    // Closes the list shown: WebKit is told, unless it closed the list itself.
    void close(bool tellWebKit = true);
    // Closes it from the main loop: a list WebKit is told to close while it asks for it to be
    // shown is taken as still open, and the page's lists then never open again.
    void closeSoon();

    struct WidgetDestroy {
        void operator()(GtkWidget* widget) const;
    };
    WebKitWebView* view_;
    std::unique_ptr<GtkCssProvider, ObjectUnref> groupLabelStyle_;
    std::unique_ptr<WebKitOptionMenu, ObjectUnref> list_;  // the list shown, held while shown
    std::unique_ptr<GtkWidget, WidgetDestroy> menu_;       // its menu, shown or just closed
    // Once the menu has gone and chosen nothing, or the list could not be shown.
    DeferredCall closeAfterMenu_;
    DeferredCall dropMenu_;  // the menu of a list closed, let go outside its own handlers
};

}  // namespace tsd::ui
