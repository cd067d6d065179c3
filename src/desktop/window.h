#pragma once
// The main window as screens see it: title, size, zoom, raising, the native
// menu, and its events (menu items, URLs the system opened with the program,
// focus) delivered on the loop thread to registered handlers.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tv::desktop {

// Items the desktop carries out itself, without a MenuActivated event.
enum class MenuRole { Custom, Separator, About, Hide, Quit, Undo, Redo, Cut, Copy, Paste, SelectAll };

struct MenuItem {
  std::string id;     // reported in the MenuActivated event (Custom items)
  std::string label;  // "Settings..."
  std::string accel;  // GTK accelerator text: "<Control>comma"; empty for none
  MenuRole role = MenuRole::Custom;
  // About: the program's name and version shown in the about box.
  std::string about_name{};
  std::string about_version{};
};

struct Menu {
  std::string label;  // "Tessarvolde"
  std::vector<MenuItem> items;
};

struct WindowEvent {
  enum class Kind { OpenedUrls, MenuActivated, FocusChanged, CloseRequested };
  explicit WindowEvent(Kind k) : kind(k) {}
  Kind kind;
  std::vector<std::string> urls;  // OpenedUrls
  std::string menu_id;            // MenuActivated
  bool focused = false;           // FocusChanged
};

using WindowEventHandler = std::function<void(const WindowEvent&)>;

class Window {
 public:
  virtual ~Window() = default;

  virtual void set_title(std::string_view title) = 0;
  virtual void set_min_size(int width, int height) = 0;
  virtual double zoom() const = 0;
  virtual void set_zoom(double level) = 0;
  // Brings the window to the front unless it is minimised or hidden.
  virtual void raise() = 0;
  virtual bool minimized() const = 0;
  virtual bool visible() const = 0;
  virtual void set_menus(const std::vector<Menu>& menus) = 0;
  // Whether the window fills the screen's work area, and a request to make
  // it do so that the window manager carries out later (never blocks).
  virtual bool maximized() const { return false; }
  virtual void maximize() {}

  // Ends the program, as the Quit item does, without asking the close guard.
  virtual void quit() {}

  // Asked when the user closes the window or picks Quit: true keeps the
  // program running (the guard then asks the user, who may quit()). Without
  // a guard, closing always goes ahead. One guard; a new one replaces it.
  void set_close_guard(std::function<bool()> guard);
  bool close_refused() const;

  std::uint64_t add_event_handler(WindowEventHandler h);
  void remove_event_handler(std::uint64_t id);
  // Loop thread: calls every handler in registration order.
  void emit(const WindowEvent& e);

 private:
  std::map<std::uint64_t, WindowEventHandler> handlers_;
  std::uint64_t next_ = 1;
  std::function<bool()> close_guard_;
};

// A window without a screen, for tests and for code running before the real
// one exists.
class FakeWindow final : public Window {
 public:
  void set_title(std::string_view t) override { title = t; }
  void set_min_size(int w, int h) override {
    min_width = w;
    min_height = h;
  }
  double zoom() const override { return zoom_level; }
  void set_zoom(double z) override { zoom_level = z; }
  void raise() override {
    if (!is_minimized && is_visible) ++raised;
  }
  bool minimized() const override { return is_minimized; }
  bool visible() const override { return is_visible; }
  void set_menus(const std::vector<Menu>& m) override { menus = m; }
  bool maximized() const override { return is_maximized; }
  void maximize() override {
    ++maximize_requests;
    is_maximized = true;
  }
  void quit() override { ++quit_requests; }

  std::string title;
  int min_width = 0, min_height = 0;
  double zoom_level = 1.0;
  int raised = 0;
  bool is_minimized = false;
  bool is_visible = true;
  bool is_maximized = false;
  int maximize_requests = 0;
  int quit_requests = 0;
  std::vector<Menu> menus;
};

// The main window (a FakeWindow until the host installs the real one).
Window& main_window();
void set_main_window(Window* w);

}  // namespace tv::desktop
