#pragma once
// A yes/no question in a modal popup: the owner sets a request with the
// subject it is about, the next draw opens it, and draw answers. Main thread,
// inside a window body.
#include <functional>
#include <string>

namespace ovrak::ui {

// A name asked for in a modal popup, with an optional second line; the
// result codes are ConfirmModal's.
struct TextPrompt {
  struct Options {
    const char* inputId = "##prompt";
    const char* okLabel = "OK";
    float width = 240.f;  // interface-scale units
    std::string label;    // greyed above the field; empty: none
    // Null when the text is acceptable, else a message (which may be empty);
    // unset, an empty text is refused silently.
    std::function<const char*(const std::string&)> validate;
    bool showError = false;  // one line under the field for the message, shown or not
    bool separator = false;
    bool closeNow = false;
    std::string secondLabel;
    const char* secondHint = "";
    const char* secondId = "##second";
  };

  // Copies at most 255 bytes of `initial`; the next draw opens the popup named `title`.
  void open(std::string popupTitle, const std::string& initial);
  // The same with the second field shown and filled.
  void openWithSecond(std::string popupTitle, const std::string& initial, const std::string& secondText);
  int draw(const Options& options);

  char text[256] = {};
  char second[256] = {};
  bool hasSecond = false;
  std::string title;  // also the popup's name; empty: never opened
  bool openRequest = false;
  bool isOpen = false;
};

// The prompt's field, OK and Cancel drawn in place: 1 showing, 2 accepted, 3 cancelled.
int inlinePrompt(char (&buffer)[256], const TextPrompt::Options& options);
// At most 255 bytes of `text`, as open copies them.
void setPromptText(char (&buffer)[256], const std::string& text);
// The validator's answer; without one, "" for an empty text and null otherwise.
const char* promptError(const char* text, const TextPrompt::Options& options);

struct ConfirmModal {
  enum Result { notOpen = 0, stillOpen = 1, confirmed = 2, cancelled = 3 };
  struct Options {
    const char* okLabel = "OK";
    const char* cancelLabel = "Cancel";
    float width = 0.f;  // button width in interface-scale units; 0 sizes the buttons to their labels
    bool separator = true;
    bool closeNow = false;  // close at once and report cancel
  };

  void request(int subject) {
    target = subject;
    openRequest = true;
  }
  // The popup's ImGui name is the title.
  int draw(const char* title, const std::function<void()>& body, const Options& options);

  bool openRequest = false;
  bool isOpen = false;
  int target = -1;  // reset to -1 whenever the modal closes
};

}  // namespace ovrak::ui
