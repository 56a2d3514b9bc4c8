#include "toolkit/ui/OptionMenuPopup.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>

#include "toolkit/Text.h"

namespace tsd::ui {

namespace {
// Where a menu entry keeps the place of its list's entry.
constexpr char kIndexKey[] = "tsd-option-index";
// Group children stand in from their group's label, as in WebKit's own list.
constexpr int kGroupChildIndent = 12;

struct EventFree {
    void operator()(GdkEvent* e) const { gdk_event_free(e); }
};
struct FontMetricsUnref {
    void operator()(PangoFontMetrics* m) const { pango_font_metrics_unref(m); }
};
struct AttributesUnref {
    void operator()(PangoAttrList* a) const { pango_attr_list_unref(a); }
};

// The part of the display that windows may take, on the monitor of `widget`.
GdkRectangle workArea(GtkWidget* widget) {
    GdkDisplay* display = gtk_widget_get_display(widget);
    GdkMonitor* monitor = nullptr;
    if (GdkWindow* window = gtk_widget_get_window(widget))
        monitor = gdk_display_get_monitor_at_window(display, window);
    if (!monitor)
        monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle area{0, 0, 0, 0};
    if (monitor)
        gdk_monitor_get_workarea(monitor, &area);
    return area;
}

// The most characters a label may give room for so that it is no wider than `width` points:
// GTK gives a label at most that many of its font's characters, measured as it measures them.
int labelCharsWithin(GtkWidget* label, int width) {
    PangoContext* context = gtk_widget_get_pango_context(label);
    const std::unique_ptr<PangoFontMetrics, FontMetricsUnref> metrics(pango_context_get_metrics(
        context, pango_context_get_font_description(context), pango_context_get_language(context)));
    const int charWidth =
        std::max({pango_font_metrics_get_approximate_char_width(metrics.get()),
                  pango_font_metrics_get_approximate_digit_width(metrics.get()), PANGO_SCALE});
    return std::clamp(width / (charWidth / PANGO_SCALE), 1,
                      static_cast<int>(OptionMenuPopup::kLabelChars));
}
}  // namespace

void OptionMenuPopup::WidgetDestroy::operator()(GtkWidget* widget) const {
    gtk_widget_destroy(widget);
    g_object_unref(widget);
}

OptionMenuPopup::OptionMenuPopup(WebKitWebView* view)
    : view_(view), groupLabelStyle_(gtk_css_provider_new()) {
    gtk_css_provider_load_from_data(GTK_CSS_PROVIDER(groupLabelStyle_.get()),
                                    "label { color: @theme_fg_color; }", -1, nullptr);
    g_signal_connect(view_, "show-option-menu",
                     G_CALLBACK(+[](WebKitWebView*, WebKitOptionMenu* list, GdkEvent* event,
                                    GdkRectangle* around, gpointer self) -> gboolean {
                         static_cast<OptionMenuPopup*>(self)->show(list, event, around);
                         return TRUE;
                     }),
                     this);
    // The list goes with its page, whose process may end without WebKit closing it.
    g_signal_connect(view_, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                         if (event == WEBKIT_LOAD_STARTED || event == WEBKIT_LOAD_COMMITTED)
                             static_cast<OptionMenuPopup*>(self)->close();
                     }),
                     this);
    g_signal_connect(
        view_, "web-process-terminated",
        G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
            static_cast<OptionMenuPopup*>(self)->close();
        }),
        this);
}

OptionMenuPopup::~OptionMenuPopup() {
    g_signal_handlers_disconnect_by_data(view_, this);
    close();
    if (menu_)
        g_signal_handlers_disconnect_by_data(menu_.get(), this);
    menu_.reset();
}

void OptionMenuPopup::show(WebKitOptionMenu* list, GdkEvent* event, const GdkRectangle* place) {
    close();
    dropMenu_.cancel();
    menu_.reset();
    GtkWidget* view = GTK_WIDGET(view_);
    GtkWidget* top = gtk_widget_get_toplevel(view);
    list_.reset(WEBKIT_OPTION_MENU(g_object_ref(list)));
    if (webkit_option_menu_get_n_items(list) > kMostEntries || !gtk_widget_is_toplevel(top) ||
        !gtk_widget_get_realized(top)) {
        closeSoon();
        return;
    }
    g_signal_connect(list, "close", G_CALLBACK(+[](WebKitOptionMenu*, gpointer self) {
                         static_cast<OptionMenuPopup*>(self)->close(false);
                     }),
                     this);

    // No entry, nor the select's own width, makes the menu wider than most of the display.
    const int widest = workArea(view).width * 3 / 4;
    GtkWidget* selected = nullptr;
    menu_.reset(buildMenu(list, widest, &selected));
    GtkWidget* menu = menu_.get();
    // The menu is moved and flipped to fit the display, never sized by GTK to fit it: GTK
    // would first make its window as tall as all its entries, which the display may refuse.
    // Kept to the display's size, it scrolls.
    g_object_set(menu, "anchor-hints", GDK_ANCHOR_FLIP | GDK_ANCHOR_SLIDE, "menu-type-hint",
                 GDK_WINDOW_TYPE_HINT_COMBO, nullptr);
    gtk_menu_attach_to_widget(GTK_MENU(menu), view, nullptr);
    // Gone without a choice (Escape, a click elsewhere): closed once GTK is done with it,
    // after the choice it may still be about to make.
    g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell*, gpointer self) {
                         static_cast<OptionMenuPopup*>(self)->closeSoon();
                     }),
                     this);

    // Under the select, at least as wide as it (the page chooses its place and size: both are
    // kept within the view).
    const GdkRectangle around = place ? *place : GdkRectangle{0, 0, 1, 1};
    GtkAllocation shown;
    gtk_widget_get_allocation(view, &shown);
    const int width = std::clamp(around.width, 1, std::max(1, shown.width));
    const int height = std::clamp(around.height, 1, std::max(1, shown.height));
    GdkRectangle rect{0, 0, width, height};
    gtk_widget_translate_coordinates(
        view, top, std::clamp(around.x, 0, std::max(0, shown.width - width)),
        std::clamp(around.y, 0, std::max(0, shown.height - height)), &rect.x, &rect.y);
    gtk_widget_set_size_request(menu, std::min(width, widest), -1);
    // A list opened from the keyboard comes with no event, where GTK finds the seat whose
    // pointer and keyboard the menu takes: the seat's keyboard opened it.
    std::unique_ptr<GdkEvent, EventFree> keyPress;
    if (!event) {
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(view));
        keyPress.reset(gdk_event_new(GDK_KEY_PRESS));
        keyPress->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(top)));
        keyPress->key.time = GDK_CURRENT_TIME;
        if (GdkDevice* keyboard = gdk_seat_get_keyboard(seat))
            gdk_event_set_device(keyPress.get(), keyboard);
        event = keyPress.get();
    }
    gtk_menu_popup_at_rect(GTK_MENU(menu), gtk_widget_get_window(top), &rect,
                           GDK_GRAVITY_SOUTH_WEST, GDK_GRAVITY_NORTH_WEST, event);
    // GTK shows no menu whose pointer and keyboard another program holds.
    if (!gtk_widget_get_visible(menu)) {
        closeSoon();
        return;
    }
    if (selected)
        gtk_menu_shell_select_item(GTK_MENU_SHELL(menu), selected);
}

GtkWidget* OptionMenuPopup::buildMenu(WebKitOptionMenu* list, int widest, GtkWidget** selected) {
    GtkWidget* menu = gtk_menu_new();
    g_object_ref_sink(menu);
    const std::unique_ptr<PangoAttrList, AttributesUnref> bold(pango_attr_list_new());
    pango_attr_list_insert(bold.get(), pango_attr_weight_new(PANGO_WEIGHT_BOLD));
    int labelChars = 0;
    const guint count = webkit_option_menu_get_n_items(list);
    for (guint i = 0; i < count; ++i) {
        WebKitOptionMenuItem* entry = webkit_option_menu_get_item(list, i);
        const char* text = webkit_option_menu_item_get_label(entry);
        GtkWidget* label = gtk_label_new(Text::start(text ? text : "", kLabelChars, 1).c_str());
        GtkWidget* item = gtk_menu_item_new();
        gtk_container_add(GTK_CONTAINER(item), label);
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), item);
        // However wide its characters: GTK cuts the label short with an ellipsis.
        if (labelChars == 0)
            labelChars = labelCharsWithin(label, widest);
        gtk_label_set_max_width_chars(GTK_LABEL(label), labelChars);
        gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
        gtk_label_set_single_line_mode(GTK_LABEL(label), TRUE);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        if (const char* tooltip = webkit_option_menu_item_get_tooltip(entry)) {
            gtk_widget_set_tooltip_text(
                item, Text::start(tooltip, Text::kTooltipChars, Text::kTooltipLines).c_str());
        }
        if (webkit_option_menu_item_is_group_label(entry)) {
            // Bold and in the menu's own colour, as WebKit shows it, and never chosen.
            gtk_label_set_attributes(GTK_LABEL(label), bold.get());
            gtk_style_context_add_provider(gtk_widget_get_style_context(label),
                                           GTK_STYLE_PROVIDER(groupLabelStyle_.get()),
                                           GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
            gtk_widget_set_sensitive(item, FALSE);
            continue;
        }
        if (webkit_option_menu_item_is_group_child(entry))
            gtk_widget_set_margin_start(label, kGroupChildIndent);
        if (!webkit_option_menu_item_is_enabled(entry))
            gtk_widget_set_sensitive(item, FALSE);
        else if (webkit_option_menu_item_is_selected(entry))
            *selected = item;
        g_object_set_data(G_OBJECT(item), kIndexKey, GUINT_TO_POINTER(i));
        g_signal_connect(item, "activate", G_CALLBACK(+[](GtkMenuItem* chosen, gpointer self) {
                             static_cast<OptionMenuPopup*>(self)->choose(
                                 GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(chosen), kIndexKey)));
                         }),
                         this);
    }
    gtk_widget_show_all(menu);
    return menu;
}

void OptionMenuPopup::choose(unsigned index) {
    if (!list_)
        return;
    webkit_option_menu_activate_item(list_.get(), index);
    close();
}

void OptionMenuPopup::closeSoon() {
    closeAfterMenu_ = DeferredCall::schedule(0, [this] { close(); });
}

void OptionMenuPopup::close(bool tellWebKit) {
    closeAfterMenu_.cancel();
    if (list_) {
        g_signal_handlers_disconnect_by_data(list_.get(), this);
        if (tellWebKit)
            webkit_option_menu_close(list_.get());
        list_.reset();
    }
    if (!menu_)
        return;
    gtk_menu_popdown(GTK_MENU(menu_.get()));
    // This may run in the menu's own handlers: it goes from the main loop.
    dropMenu_ = DeferredCall::schedule(0, [this] { menu_.reset(); });
}

}  // namespace tsd::ui
