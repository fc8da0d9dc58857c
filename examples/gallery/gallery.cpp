#include "gallery.h"

#include <cstdio>

#include "png_writer.h"

namespace {

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

void Gallery::Section(const std::string& title, const std::string& text) {
  sections_.push_back(Heading{title, text});
}

void Gallery::Add(const std::string& label, const std::string& file, const std::string& caption, Render render) {
  steps_.push_back(Step{static_cast<int>(sections_.size()) - 1, label, file, caption, std::move(render)});
}

int Gallery::Run(const std::string& title, const std::string& intro) {
  int failed = 0;
  const int total = StepCount();
  for (int i = 0; i < total; ++i) {
    Step& step = steps_[i];
    std::printf("[%d/%d] %s\n", i + 1, total, step.label.c_str());
    std::fflush(stdout);
    KaSurface picture;
    std::string error;
    const bool rendered = step.render(picture, error);
    const std::string note = note_ ? note_() : std::string();
    if (!note.empty()) step.caption += " " + note;
    if (!rendered || !WritePng(dir_ + "/" + step.file + ".png", picture, error)) {
      std::fprintf(stderr, "kafx-gallery: %s: %s\n", step.label.c_str(), error.empty() ? "failed" : error.c_str());
      ++failed;
      continue;
    }
    step.done = true;
    step.width = picture.Width();
    step.height = picture.Height();
  }
  const std::string index = dir_ + "/index.html";
  if (!WriteIndex(index, title, intro)) {
    std::fprintf(stderr, "kafx-gallery: cannot write %s\n", index.c_str());
    return -1;
  }
  return failed;
}

bool Gallery::WriteIndex(const std::string& path, const std::string& title, const std::string& intro) const {
  std::FILE* page = std::fopen(path.c_str(), "w");
  if (!page) return false;
  std::fprintf(page,
               "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>%s</title>\n"
               "<style>\n"
               "body { font-family: sans-serif; background: #f4f2ee; color: #222; margin: 2em; }\n"
               "figure { display: inline-block; vertical-align: top; margin: 0 1.5em 1.5em 0; max-width: 100%%; }\n"
               "img { image-rendering: pixelated; border: 1px solid #999; max-width: 100%%; }\n"
               "figcaption { font-size: 0.9em; max-width: 40em; }\n"
               "h2 { border-bottom: 1px solid #bbb; margin-top: 2em; }\n"
               "</style>\n</head>\n<body>\n<h1>%s</h1>\n<p>%s</p>\n",
               Escape(title).c_str(), Escape(title).c_str(), Escape(intro).c_str());
  int section = -2;
  for (const Step& step : steps_) {
    if (step.section != section) {
      section = step.section;
      if (section >= 0) {
        std::fprintf(page, "<h2>%s</h2>\n<p>%s</p>\n", Escape(sections_[section].title).c_str(),
                     Escape(sections_[section].text).c_str());
      }
    }
    if (step.done) {
      std::fprintf(page,
                   "<figure><img src=\"%s.png\" width=\"%d\" height=\"%d\" alt=\"%s\">"
                   "<figcaption>%s</figcaption></figure>\n",
                   Escape(step.file).c_str(), step.width, step.height, Escape(step.label).c_str(),
                   Escape(step.caption).c_str());
    } else {
      std::fprintf(page, "<figure><figcaption><strong>not rendered:</strong> %s</figcaption></figure>\n",
                   Escape(step.caption).c_str());
    }
  }
  std::fprintf(page, "</body>\n</html>\n");
  return std::fclose(page) == 0;
}
