#include "platform/gtk/script_dialogs.hpp"

#include <memory>

namespace quorvel::platform::gtk {
namespace {

constexpr const char* kTitle = "Quorvel";
constexpr const char* kCancel = "Cancelar";
constexpr const char* kAccept = "Aceptar";

// What the dialog window keeps of the page's question. The page waits until it is answered: the
// question is closed (with the answer given so far, else the default one) as the window goes away,
// by a button or otherwise.
struct Asked {
  explicit Asked(WebKitScriptDialog* asked, GtkWidget* field) : dialog(webkit_script_dialog_ref(asked)), entry(field) {}
  ~Asked() {
    webkit_script_dialog_close(dialog);
    webkit_script_dialog_unref(dialog);
  }
  Asked(const Asked&) = delete;
  Asked& operator=(const Asked&) = delete;

  WebKitScriptDialog* dialog;
  GtkWidget* entry;  // the prompt's field, else null
};

void forget(gpointer asked) { std::unique_ptr<Asked>(static_cast<Asked*>(asked)).reset(); }

void on_response(GtkDialog* window, gint response, gpointer data) {
  auto* asked = static_cast<Asked*>(data);
  const bool accepted = response == GTK_RESPONSE_ACCEPT;
  switch (webkit_script_dialog_get_dialog_type(asked->dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(asked->dialog, accepted);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      // A prompt that is cancelled answers null, which is what the page gets without a text.
      if (accepted) webkit_script_dialog_prompt_set_text(asked->dialog, gtk_entry_get_text(GTK_ENTRY(asked->entry)));
      break;
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
  }
  gtk_widget_destroy(GTK_WIDGET(window));
}

}  // namespace

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer parent) {
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  const bool asks = type != WEBKIT_SCRIPT_DIALOG_ALERT;
  GtkWidget* window = gtk_message_dialog_new(GTK_WINDOW(parent), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             asks ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, GTK_BUTTONS_NONE, "%s",
                                             webkit_script_dialog_get_message(dialog));
  gtk_window_set_title(GTK_WINDOW(window), kTitle);
  if (asks) gtk_dialog_add_button(GTK_DIALOG(window), kCancel, GTK_RESPONSE_CANCEL);
  gtk_dialog_add_button(GTK_DIALOG(window), kAccept, GTK_RESPONSE_ACCEPT);
  gtk_dialog_set_default_response(GTK_DIALOG(window), GTK_RESPONSE_ACCEPT);
  GtkWidget* entry = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), webkit_script_dialog_prompt_get_default_text(dialog));
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_box_pack_end(GTK_BOX(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(window))), entry, FALSE, FALSE, 0);
    gtk_widget_show(entry);
  }
  auto asked = std::make_unique<Asked>(dialog, entry);
  g_signal_connect(window, "response", G_CALLBACK(on_response), asked.get());
  g_object_set_data_full(G_OBJECT(window), "quorvel-asked", asked.release(), forget);
  gtk_widget_show(window);
  return TRUE;
}

}  // namespace quorvel::platform::gtk
