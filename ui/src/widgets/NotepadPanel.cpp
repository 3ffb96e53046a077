#include "widgets/NotepadPanel.h"

#include <imgui.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <functional>

#include "ovrak/UiTree.h"
#include "ovrak/ui/Notepad.h"
#include "ovrak/ui/PanelShell.h"
#include "ovrak/ui/Probe.h"
#include "ovrak/ui/TextFit.h"
#include "ovrak/ui/Theme.h"

namespace ovrak::ui {
namespace {

bool notepadSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

const Path& notepadSelectedPath() {
  static const Path p = paths::parse("notepad/selected");
  return p;
}

Path notepadNoteTextPath(int i) {
  static const Path notes = paths::parse("notepad/notes");
  static const KeyId text = keys::intern("text");
  Path p = notes;
  p.push_back(Seg(keys::index(i)));
  p.push_back(Seg(text));
  return p;
}

int notepadResize(ImGuiInputTextCallbackData* data) {
  if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
    auto* s = static_cast<std::string*>(data->UserData);
    s->resize(std::size_t(data->BufTextLen));
    data->Buf = s->data();
  }
  return 0;
}

}  // namespace

std::string_view noteTabTitleView(std::string_view text) {
  std::string_view line = text.substr(0, std::min(text.find('\n'), text.size()));
  while (!line.empty() && notepadSpace(line.front())) line.remove_prefix(1);
  while (!line.empty() && notepadSpace(line.back())) line.remove_suffix(1);
  if (line.size() > 256) {
    std::size_t cut = 256;
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    line = line.substr(0, cut);
  }
  return line.empty() ? std::string_view("Note") : line;
}

std::string noteTabTitle(std::string_view text) { return std::string(noteTabTitleView(text)); }

const std::string& noteText(UiTree& ui, int index) {
  // Found through the nodes, so drawing the tabs builds no path and copies no text.
  static const std::string none;
  static const Path notes = paths::parse("notepad/notes");
  static const KeyId text = keys::intern("text");
  const StateNode* list = index >= 0 ? ui.tree().findNode(notes) : nullptr;
  const StateNode* note = list ? list->child(keys::index(index)) : nullptr;
  const Property* p = note ? note->prop(text) : nullptr;
  return p && p->type == PropType::Text ? p->sval : none;
}

void escapeIdHashesInto(std::string_view s, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    out += s[i];
    if (s[i] == '#' && i + 1 < s.size() && s[i + 1] == '#') out += "\xE2\x80\x89";
  }
}

std::string escapeIdHashes(const std::string& s) {
  std::string out;
  out.reserve(s.size());
  escapeIdHashesInto(s, out);
  return out;
}

const std::string& NoteTabLabel::label(std::string_view text, float maxWidth, std::int64_t id) {
  const std::string& fitted = fit.fit(noteTabTitleView(text), maxWidth);
  if (fit.refitted || id != labelId) {
    escapeIdHashesInto(fitted, built);
    built += "###note";
    char digits[24];
    const int len = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(id));
    built.append(digits, std::size_t(std::max(len, 0)));
    labelId = id;
  }
  return built;
}

bool TextEditBuffer::edit(const char* label, const std::string& editKey, const std::string& value, int mode,
                          float width, float height, int flags) {
  if (!hasKey || key != editKey) {
    buffer = value;
    key = editKey;
    hasKey = true;
  }
  if (!wasActive && buffer != value) buffer = value;
  int f = flags | ImGuiInputTextFlags_CallbackResize;
  if (mode != 0) f |= ImGuiInputTextFlags_EnterReturnsTrue;
  const bool result = ImGui::InputTextMultiline(label, buffer.data(), buffer.capacity() + 1, ImVec2(width, height), f,
                                                notepadResize, &buffer);
  wasActive = ImGui::IsItemActive();
  if (mode == 0 || mode == 1) return result;
  if (mode == 2) return result || ImGui::IsItemDeactivatedAfterEdit();
  return false;
}

void NotepadPanel::syncIds(int n) {
  if (n == lastCount && n == int(ids.size())) return;
  if (pendingRemoveIndex >= 0) {
    if (pendingRemoveCount == n + 1 && pendingRemoveIndex < int(ids.size())) ids.erase(ids.begin() + pendingRemoveIndex);
    if (n != pendingRemoveCount) pendingRemoveIndex = pendingRemoveCount = -1;
  }
  while (int(ids.size()) < n) ids.push_back(nextId++);
  if (int(ids.size()) > n) ids.resize(std::size_t(std::max(n, 0)));
  lastCount = n;
}

void NotepadPanel::removeNote(UiTree& ui, int index, int count) {
  static const Path removePath = paths::parse("notepad/commands/noteRemove");
  static const Path indexPath = paths::parse("notepad/commands/noteIndex");
  std::vector<UiArgEdit> args;
  args.emplace_back(indexPath, float(index));
  ui.fireWith(removePath, std::move(args));
  if (count == 1) {
    if (!ids.empty()) ids[0] = nextId++;
  } else {
    pendingRemoveIndex = index;
    pendingRemoveCount = count;
  }
}

void NotepadPanel::body(PanelCtx& ctx) {
  static const Path rootPath = paths::parse("notepad");
  static const Path addPath = paths::parse("notepad/commands/noteAdd");
  UiTree& ui = *ctx.ui.ui;
  if (!ui.tree().findNode(rootPath)) {
    ImGui::TextDisabled("No notepad in this build.");
    return;
  }
  const int n = countNotes(ui.tree());
  syncIds(n);
  const int s = int(std::floor(readFloat(ui.tree(), notepadSelectedPath(), 0.f) + 0.5f));
  if (s != lastSelected) {
    selectRequest = s;
    lastSelected = s;
  }
  int selected = -1;
  int closeRequest = -1;
  const std::string* selectedText = &noteText(ui, -1);  // the tree's own text: not copied each frame
  if (int(tabLabels.size()) < n) tabLabels.resize(std::size_t(n));
  if (ImGui::BeginTabBar("##notepadtabs", ImGuiTabBarFlags_FittingPolicyScroll)) {
    for (int i = 0; i < n; ++i) {
      const std::string& text = noteText(ui, i);
      // Fitted and labelled again only when the title, width, font or tab id changed.
      const std::string& label = tabLabels[std::size_t(i)].label(text, 160.f * ui::scale(), ids[std::size_t(i)]);
      bool open = true;
      ImGuiTabItemFlags flags = 0;  // 1.86 keeps a closed tab while it is still submitted
      if (i == selectRequest) flags |= ImGuiTabItemFlags_SetSelected;
      if (ImGui::BeginTabItem(label.c_str(), &open, flags)) {
        selected = i;
        selectedText = &text;
        ImGui::EndTabItem();
      }
      if (!open) closeRequest = i;
    }
    const bool add = ImGui::TabItemButton("+", ImGuiTabItemFlags_Trailing | ImGuiTabItemFlags_NoTooltip);
    probe("notepad/add");
    if (add) ui.fire(addPath);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("New note");
    ImGui::EndTabBar();
  }
  if (selectRequest >= 0) {
    if (selected == selectRequest || selectRequest >= n) selectRequest = -1;
  } else if (selected >= 0 && selected != s) {
    ui.setFloat(notepadSelectedPath(), float(selected));
    lastSelected = selected;
  }
  if (selected >= 0) {
    const std::int64_t id = ids[std::size_t(selected)];
    if (id != editorKeyId) {
      editorKey = "note" + std::to_string(id);
      editorKeyId = id;
    }
    const bool edited = editor.edit("##notetext", editorKey, *selectedText, 0, -FLT_MIN, -FLT_MIN, ImGuiInputTextFlags_None);
    probe("notepad/editor");
    if (edited && editor.buffer != *selectedText) ui.setText(notepadNoteTextPath(selected), editor.buffer);
  }
  if (closeRequest >= 0) {
    const std::string& text = noteText(ui, closeRequest);
    bool blank = true;
    for (char c : text) blank = blank && notepadSpace(c);
    if (blank) {
      removeNote(ui, closeRequest, int(ids.size()));
    } else {
      deleteId = ids[std::size_t(closeRequest)];
      confirm.target = closeRequest;
      confirm.openRequest = true;
    }
  }
  if (confirm.openRequest || confirm.isOpen) {
    int at = -1;
    for (std::size_t i = 0; i < ids.size(); ++i)
      if (ids[i] == deleteId) at = int(i);
    static const std::function<void()> question = [] {
      ImGui::TextUnformatted("Its text is gone for good \xE2\x80\x94 there is no undo.");
    };
    ConfirmModal::Options options;
    options.okLabel = "Delete";
    options.cancelLabel = "Cancel";
    options.width = 0.f;
    options.separator = true;
    options.closeNow = at < 0;  // the note went meanwhile
    if (confirm.draw("Delete this note?", question, options) == ConfirmModal::confirmed && at >= 0)
      removeNote(ui, at, n);
  }
}

}  // namespace ovrak::ui
