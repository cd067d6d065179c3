/*
 * Hands addresses, file reveals, clipboard text and file choices to the desktop through GLib and
 * GTK. With the automation seam on, addresses and reveals are recorded and dialogs are answered
 * from the queue instead, apart from the cases its environment switches select. The D-Bus call and
 * the file dialog finish after their method has returned, so each carries a heap-allocated context
 * that its callback takes back and frees. A failed launch goes to report_unopened, and open_url
 * also returns it as an error.
 */
#include "desktop/gtk/gtk_platform.h"

#include "desktop/automation_file_answers.h"
#include "desktop/automation_seam.h"

#include "base/encoding.h"
#include "base/log.h"

namespace tv::desktop {

base::Status GtkPlatform::open_url(std::string_view url) {
  // Under automation with the no-browser switch set, this is skipped and the call fails below, so
  // a test meets the same report and error path as a failed launch.
  if (automation_seam_enabled() && !automation_has_no_browser()) {
    record_opened_url(url);
    return base::ok_status();
  }
  GError* err = nullptr;
  std::string u(url);
  if (automation_has_no_browser()) {
    report_unopened(u);
    return base::Error("no browser").wrap("open " + base::url_for_log(u));
  }
  // Starts the handler and returns; nothing waits for the browser.
  if (!g_app_info_launch_default_for_uri(u.c_str(), nullptr, &err)) {
    // The address may carry a token in its query: the error, which callers
    // log, names it without.
    report_unopened(u);
    const std::string named = "open " + base::url_for_log(u);
    base::Error e(named);
    if (err) {
      e = base::Error(err->message).wrap(named);
      g_error_free(err);
    }
    return e;
  }
  return base::ok_status();
}

namespace {

// Fallback that shows only the containing folder: for /v/a.mp4 it launches the URI of /v, with
// nothing selected.
void open_folder_of(const fs::path& path) {
  GFile* dir = g_file_new_for_path(path.parent_path().c_str());
  char* uri = g_file_get_uri(dir);
  GError* err = nullptr;
  if (!g_app_info_launch_default_for_uri(uri, nullptr, &err)) {
    base::diag("reveal", "open folder {} failed: {}", path.parent_path().string(),
               err ? err->message : "");
    report_unopened(path.parent_path().string());
    if (err) g_error_free(err);
  }
  g_free(uri);
  g_object_unref(dir);
}

}  // namespace

// An ok status means only that the request was made or recorded. A later failure reaches the user
// through report_unopened, not through the return value.
base::Status GtkPlatform::reveal(const fs::path& path) {
  // Driven by a test, as open_url is: recorded, no file manager asked (a
  // scenario's machine has none, and the window would show the folder's
  // address to copy over the page it drives).
  if (automation_seam_enabled()) {
    record_opened_url(path.string());
    return base::ok_status();
  }
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  g_object_unref(file);
  // g_variant_new consumes the builder when the call is made, so it is cleared by hand only on the
  // path that returns without a bus.
  GVariantBuilder uris;
  g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
  g_variant_builder_add(&uris, "s", uri);
  g_free(uri);
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) {
    g_variant_builder_clear(&uris);
    open_folder_of(path);
    return base::ok_status();
  }
  // The reply arrives after this method has returned, when `path` may be gone, so the callback
  // gets its own copy.
  auto* keep = new fs::path(path);
  // The file manager's own call selects the file; without one, open the folder.
  g_dbus_connection_call(
      bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
      "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
      G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      [](GObject* src, GAsyncResult* res, gpointer data) {
        std::unique_ptr<fs::path> p(static_cast<fs::path*>(data));
        GError* err = nullptr;
        GVariant* r = g_dbus_connection_call_finish(G_DBUS_CONNECTION(src), res, &err);
        if (r) {
          g_variant_unref(r);
        } else {
          if (err) g_error_free(err);
          // An error reply and the 5000 ms timeout end here too, not just a missing file manager.
          open_folder_of(*p);
        }
        // Drops the reference g_bus_get_sync gave, kept until the reply was read.
        g_object_unref(src);
      },
      keep);
  return base::ok_status();
}

void GtkPlatform::set_clipboard(std::string_view text) {
  GtkClipboard* cb = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // The length is passed because a string_view need not end in a zero byte.
  gtk_clipboard_set_text(cb, text.data(), static_cast<gint>(text.size()));
  // Asks a clipboard manager, if there is one, to keep the text after the program exits.
  gtk_clipboard_store(cb);
}

namespace {
// Carries the caller's callback from choose_files to the dialog's response.
struct DialogCall {
  std::function<void(std::vector<fs::path>)> done;
};
}  // namespace

void GtkPlatform::choose_files(const FileDialogOptions& options,
                               std::function<void(std::vector<fs::path>)> done) {
  // The queue is popped here, while the posted function is being built, and only the delivery
  // waits for the loop. Two dialogs asked for in a row therefore get their answers in the order of
  // the calls.
  if (automation_seam_enabled() && !automation_shows_toolkit_dialogs()) {
    // Answered later on the loop, as a native dialog would be.
    rx::post([done = std::move(done), answer = take_automation_file_answer()] { done(answer); });
    return;
  }
  GtkFileChooserAction action = options.save      ? GTK_FILE_CHOOSER_ACTION_SAVE
                                : options.folders ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                  : GTK_FILE_CHOOSER_ACTION_OPEN;
  // A native chooser is not a widget that its parent destroys: this reference is ours, and the
  // response handler releases it.
  GtkFileChooserNative* d =
      gtk_file_chooser_native_new(options.title.c_str(), parent_, action, nullptr, nullptr);
  // The window waits for the answer, as the caller does.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(d), TRUE);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(d);
  // A save names one file, so `multiple` is ignored there.
  gtk_file_chooser_set_select_multiple(chooser, options.multiple && !options.save);
  if (options.save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // Not the program's working folder, which GTK would offer otherwise.
    const char* videos = g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS);
    gtk_file_chooser_set_current_folder(chooser, videos && g_file_test(videos, G_FILE_TEST_IS_DIR)
                                                     ? videos
                                                     : g_get_home_dir());
    if (!options.suggested_name.empty())
      gtk_file_chooser_set_current_name(chooser, options.suggested_name.c_str());
  }
  for (const auto& f : options.filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const auto& p : f.patterns) gtk_file_filter_add_pattern(filter, p.c_str());
    // The chooser takes over the new filter's floating reference, so there is nothing to release
    // here.
    gtk_file_chooser_add_filter(chooser, filter);
  }
  g_signal_connect(d, "response",
                   G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                     std::unique_ptr<DialogCall> call(static_cast<DialogCall*>(data));
                     std::vector<fs::path> out;
                     // On any other response `out` stays empty, and `done` still runs, so the
                     // caller hears of a cancel as an empty list.
                     if (response == GTK_RESPONSE_ACCEPT) {
                       GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
                       for (GSList* l = files; l; l = l->next) {
                         char* p = g_file_get_path(G_FILE(l->data));
                         // Null for a file without a local path, such as some remote locations. It
                         // is skipped, so an accepted dialog can return fewer paths than were
                         // picked, or none.
                         if (p) out.emplace_back(p);
                         g_free(p);
                       }
                       // The list and the files in it belong to the caller, so both are freed.
                       g_slist_free_full(files, g_object_unref);
                     }
                     // The paths are already copied into `out`, so the dialog can go before `done`
                     // runs.
                     g_object_unref(dialog);
                     call->done(std::move(out));
                   }),
                   new DialogCall{std::move(done)});
  // Returns at once; the answer comes through the response handler, which is why it is connected
  // first.
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(d));
}

}  // namespace tv::desktop
