#include "ovrak/ui/FilePicker.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <imgui.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>

#include "ovrak/ui/Probe.h"
#include "ovrak/ui/Theme.h"

extern char** environ;

namespace ovrak::ui {
namespace {

namespace fs = std::filesystem;

bool fpHasFilters(const PickRequest& r) {
  return (r.mode == PickMode::OpenFile || r.mode == PickMode::SaveFile) && !r.filters.empty();
}

// A save without an extension takes the first filter's, as a save dialog's default extension.
std::string fpWithDefaultExtension(std::string path, const PickRequest& r) {
  if (r.mode != PickMode::SaveFile || r.filters.empty() || path.empty()) return path;
  if (fs::path(path).extension().empty()) path += "." + r.filters.front();
  return path;
}

enum class FpSpawn { answered, missing };

// Runs zenity with stdout on a pipe; the path it prints, if any.
FpSpawn fpRunZenity(const PickRequest& request, std::optional<std::string>& answer) {
  const std::vector<std::string> args = zenityArguments(request);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    std::fprintf(stderr, "[ui] File dialog: no pipe (%s)\n", std::strerror(errno));
    return FpSpawn::answered;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    if (rc == ENOENT) return FpSpawn::missing;
    std::fprintf(stderr, "[ui] File dialog: zenity could not start (%s)\n", std::strerror(rc));
    return FpSpawn::answered;
  }
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = read(out[0], buf, sizeof buf);
    if (n > 0) {
      text.append(buf, std::size_t(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;
    }
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return FpSpawn::answered;  // cancelled
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Several lines would be several files; this picker asks for one.
  if (const std::size_t nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
  if (!text.empty()) answer = fpWithDefaultExtension(std::move(text), request);
  return FpSpawn::answered;
}

}  // namespace

std::vector<std::string> zenityArguments(const PickRequest& r) {
  std::vector<std::string> a{"zenity", "--file-selection", "--title=" + r.title};
  if (r.mode == PickMode::Folder || r.mode == PickMode::FolderOrFile) a.emplace_back("--directory");
  if (r.mode == PickMode::SaveFile) {
    a.emplace_back("--save");
    a.emplace_back("--confirm-overwrite");
  }
  std::string start;
  if (!r.startFolder.empty()) start = r.startFolder.back() == '/' ? r.startFolder : r.startFolder + "/";
  if (r.mode == PickMode::SaveFile) start += r.defaultName;
  if (!start.empty()) a.push_back("--filename=" + start);
  if (fpHasFilters(r)) {
    std::string pattern;
    for (const std::string& f : r.filters) pattern += (pattern.empty() ? "*." : " *.") + f;
    a.push_back("--file-filter=Supported files | " + pattern);
    a.emplace_back("--file-filter=All files | *");
  }
  return a;
}

void startFileDialog(PickRequest request, PickCompletion completion, std::function<void(PickFallback)> fallback) {
  std::thread([request = std::move(request), completion = std::move(completion),
               fallback = std::move(fallback)]() mutable {
    std::optional<std::string> answer;
    if (fpRunZenity(request, answer) == FpSpawn::missing) {
      std::fprintf(stderr, "[ui] zenity not found: files are chosen in the program's own dialog\n");
      fallback(PickFallback{std::move(request), std::move(completion)});
      return;
    }
    completion(std::move(answer));
  }).detach();
}

// The in-program dialog: a folder listing and a path field in a modal popup.
struct FilePicker::Browser {
  std::optional<PickFallback> question;
  bool opened = false;
  fs::path folder;
  char path[1024] = {};
  std::vector<std::pair<std::string, bool>> entries;  // name, is a folder
  std::string error;

  void list() {
    entries.clear();
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (name.empty() || name[0] == '.') continue;
      const bool dir = it->is_directory(ec);
      if (!dir && question->request.mode != PickMode::OpenFile && question->request.mode != PickMode::SaveFile)
        continue;
      if (!dir && !question->request.filters.empty()) {
        std::string ext = it->path().extension().string();
        if (!ext.empty()) ext.erase(0, 1);
        const auto& f = question->request.filters;
        if (std::find(f.begin(), f.end(), ext) == f.end()) continue;
      }
      entries.emplace_back(name, dir);
    }
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return a.second != b.second ? a.second : a.first < b.first;
    });
  }
  void enter(fs::path to) {
    folder = std::move(to);
    const std::string text =
        question->request.mode == PickMode::Folder || question->request.mode == PickMode::FolderOrFile
            ? folder.string()
            : (folder / fs::path(path).filename()).string();
    std::snprintf(path, sizeof path, "%s", text.c_str());
    list();
  }
  // The answer the field holds, or a reason to refuse it.
  std::optional<std::string> accept() {
    std::error_code ec;
    const fs::path p(path);
    switch (question->request.mode) {
      case PickMode::Folder:
      case PickMode::FolderOrFile:
        if (fs::is_directory(p, ec)) return p.string();
        error = "Not a folder.";
        return std::nullopt;
      case PickMode::OpenFile:
        if (fs::is_regular_file(p, ec)) return p.string();
        error = "No such file.";
        return std::nullopt;
      case PickMode::SaveFile:
        if (!p.filename().empty() && fs::is_directory(p.parent_path().empty() ? fs::path(".") : p.parent_path(), ec))
          return fpWithDefaultExtension(p.string(), question->request);
        error = "The folder does not exist.";
        return std::nullopt;
    }
    return std::nullopt;
  }
};

FilePicker::FilePicker()
    : FilePicker([](PickRequest r, PickCompletion c, std::function<void(PickFallback)> f) {
        startFileDialog(std::move(r), std::move(c), std::move(f));
      }) {}

FilePicker::FilePicker(Runner runner)
    : state_(std::make_shared<State>()), runner_(std::move(runner)), browser_(std::make_shared<Browser>()) {}

void FilePicker::request(std::string key, std::string title, PickMode mode, const std::string& startFolder,
                         std::vector<std::string> filters, std::string defaultName) {
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (state_->busy) return;
    state_->busy = true;
    state_->requestKey = std::move(key);
    state_->doneKey.reset();
  }
  PickRequest r{std::move(title), mode, startFolder, std::move(filters), std::move(defaultName)};
  // The completion keeps the state alive: a dialog may outlive the picker.
  PickCompletion done = [state = state_](std::optional<std::string> path) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->busy = false;
    if (path) {
      state->doneKey = state->requestKey;
      state->result = std::move(*path);
    }
    state->requestKey.clear();
  };
  auto fallback = [state = state_](PickFallback f) {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->fallback = std::move(f);
  };
  runner_(std::move(r), std::move(done), std::move(fallback));
}

std::optional<std::string> FilePicker::take(const std::string& key) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (!state_->doneKey || *state_->doneKey != key) return std::nullopt;
  state_->doneKey.reset();
  return std::move(state_->result);
}

bool FilePicker::busy() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->busy;
}

void FilePicker::draw() {
  Browser& b = *browser_;
  if (!b.question) {
    std::lock_guard<std::mutex> lock(state_->mutex);
    if (!state_->fallback) return;
    b.question = std::move(state_->fallback);
    state_->fallback.reset();
    b.opened = false;
    b.error.clear();
    std::error_code ec;
    const std::string& start = b.question->request.startFolder;
    b.path[0] = 0;
    if (b.question->request.mode == PickMode::SaveFile)
      std::snprintf(b.path, sizeof b.path, "%s", b.question->request.defaultName.c_str());
    b.enter(!start.empty() && fs::is_directory(start, ec) ? fs::path(start) : fs::current_path(ec));
  }
  const char* popup = "###ovrakFilePicker";
  const std::string title = b.question->request.title + popup;
  if (!b.opened) {
    ImGui::OpenPopup(title.c_str());
    b.opened = true;
  }
  const auto finish = [&](std::optional<std::string> answer) {
    PickCompletion done = std::move(b.question->completion);
    b.question.reset();
    done(std::move(answer));
  };
  ImGui::SetNextWindowSize(ImVec2(560.f * scale(), 420.f * scale()), ImGuiCond_Appearing);
  if (!ImGui::BeginPopupModal(title.c_str(), nullptr)) {
    finish(std::nullopt);  // closed from outside
    return;
  }
  ImGui::TextDisabled("%s", b.folder.string().c_str());
  const float listHeight = ImGui::GetContentRegionAvail().y - 3.f * ImGui::GetFrameHeightWithSpacing();
  ImGui::BeginChild("##entries", ImVec2(0.f, std::max(listHeight, 60.f)), true);
  std::optional<fs::path> next;
  if (b.folder.has_parent_path() && b.folder != b.folder.root_path() && ImGui::Selectable(".."))
    next = b.folder.parent_path();
  for (const auto& [name, dir] : b.entries) {
    const std::string label = dir ? name + "/" : name;
    if (ImGui::Selectable(label.c_str())) {
      if (dir) {
        next = b.folder / name;
      } else {
        std::snprintf(b.path, sizeof b.path, "%s", (b.folder / name).string().c_str());
      }
    }
    if (probing()) probe("filepicker/entry/" + name);
  }
  ImGui::EndChild();
  if (next) b.enter(*next);
  ImGui::SetNextItemWidth(-1.f);
  const bool enter = ImGui::InputText("##filepicker-path", b.path, sizeof b.path, ImGuiInputTextFlags_EnterReturnsTrue);
  if (probing()) probe("filepicker/path");
  if (!b.error.empty()) ImGui::TextColored(ImColor(0xFF33BFF2u), "%s", b.error.c_str());
  const bool ok = ImGui::Button(b.question->request.mode == PickMode::SaveFile ? "Save" : "Choose");
  if (probing()) probe("filepicker/ok");
  ImGui::SameLine();
  const bool cancel = ImGui::Button("Cancel");
  if (probing()) probe("filepicker/cancel");
  if (ok || enter) {
    if (std::optional<std::string> answer = b.accept()) {
      ImGui::CloseCurrentPopup();
      ImGui::EndPopup();
      finish(std::move(answer));
      return;
    }
  }
  if (cancel || ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    finish(std::nullopt);
    return;
  }
  ImGui::EndPopup();
}

}  // namespace ovrak::ui
