#include "desktop/gtk/step_hook.h"

#include <memory>

#include "desktop/main_step.h"

namespace tv::desktop {

namespace {

GtkWidget* g_main_window = nullptr;

// A paint of the window asks for a turn instead of running one first: a
// playing video paints the window with every picture, over several of its
// GDK windows, and its draw asks for a turn as well. Run at once, those were
// two or three turns of the player's reconciler, and of the page's updates,
// for every picture; asked, they are one, run just after the paint. A paint
// of the page still brings a turn, for what may have moved with it.
bool is_paint(const GdkEvent* event) {
  return event->type == GDK_EXPOSE || event->type == GDK_DAMAGE;
}

void on_gdk_event(GdkEvent* event, gpointer) {
  GdkWindow* target = event->any.window;
  GdkWindow* main = g_main_window ? gtk_widget_get_window(g_main_window) : nullptr;
  // Events of other windows (dialogs, popups) are not the main window's.
  if (main && target && gdk_window_get_toplevel(target) == main) {
    if (is_paint(event)) {
      request_main_step();
    } else {
      run_main_steps();
    }
  }
  gtk_main_do_event(event);
}

}  // namespace

void install_step_event_hook(GtkWidget* main_window) {
  static bool installed = false;
  g_main_window = main_window;
  g_signal_connect(main_window, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer) {
                     if (g_main_window == w) g_main_window = nullptr;
                   }),
                   nullptr);
  if (!installed) gdk_event_handler_set(on_gdk_event, nullptr, nullptr);
  installed = true;
}

bool GtkStepTarget::on_main_thread() const {
  return g_main_context_is_owner(g_main_context_default());
}

GtkWindow* GtkStepTarget::window_at(std::size_t index) const {
  GList* list = gtk_window_list_toplevels();
  auto* w = static_cast<GtkWindow*>(g_list_nth_data(list, static_cast<guint>(index)));
  g_list_free(list);
  return w;
}

std::size_t GtkStepTarget::window_count() const {
  GList* list = gtk_window_list_toplevels();
  const std::size_t n = g_list_length(list);
  g_list_free(list);
  return n;
}

std::optional<std::size_t> GtkStepTarget::find_visible_window() const {
  GList* list = gtk_window_list_toplevels();
  std::optional<std::size_t> found;
  std::size_t i = 0;
  for (GList* l = list; l && !found; l = l->next, ++i) {
    GtkWindow* w = GTK_WINDOW(l->data);
    // Popups and tooltips are the toolkit's own windows.
    if (gtk_window_get_window_type(w) == GTK_WINDOW_POPUP) continue;
    if (gtk_widget_get_visible(GTK_WIDGET(w))) found = i;
  }
  g_list_free(list);
  return found;
}

void GtkStepTarget::make_window_transparent(std::size_t window) {
  GtkWidget* w = GTK_WIDGET(window_at(window));
  if (!w) return;
  static GtkCssProvider* css = [] {
    GtkCssProvider* p = gtk_css_provider_new();
    gtk_css_provider_load_from_data(p, "window.tv-transparent { background-color: transparent; }",
                                    -1, nullptr);
    return p;
  }();
  GtkStyleContext* style = gtk_widget_get_style_context(w);
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  gtk_style_context_add_class(style, "tv-transparent");
}

std::uint64_t add_page_transparency_step(std::function<void()> reconcile) {
  static GtkStepTarget target;
  auto step = std::make_shared<MainStep>(target, std::move(reconcile));
  return add_main_step([step] { (*step)(); });
}

}  // namespace tv::desktop
