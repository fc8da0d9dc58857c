#include "gallery.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "canvas.h"
#include "steps.h"

namespace {

// A still picture, through the library's own PNG saver (8-bit RGB, no time
// stamp or text, so the same pixels always give the same bytes).
bool SavePng(const std::string& path, const KaSurface& surface, std::string& error) {
  KaImageError failure;
  if (KaSavePng(path.c_str(), surface, &failure)) return true;
  error = path + ": " + failure.Message;
  return false;
}

// Works in one pass, so an ampersand it has just written is not escaped again. Apostrophes pass
// through, so attribute values on the page must stand in double quotes.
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

std::string Title(const std::string& label) {
  std::string title = label;
  // toupper is undefined for negative values, which a plain char can hold for bytes above 127;
  // hence the cast.
  if (!title.empty()) title[0] = char(std::toupper(static_cast<unsigned char>(title[0])));
  return title;
}

// Rounds to the nearest KB: 1536 bytes give 2048 / 1024 = 2, and anything under 512 gives 0.
std::string Kilobytes(std::uintmax_t bytes) { return std::to_string((bytes + 512) / 1024) + " KB"; }

// The lines of text, without their line ends.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  // A file that cannot be opened gives an empty list, not an error.
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Strips spaces and tabs at the front only, so a marker line with anything after its name does not
// match in FindCode.
std::string Trimmed(const std::string& s) {
  const auto first = s.find_first_not_of(" \t");
  return first == std::string::npos ? "" : s.substr(first);
}

const char kStyle[] =
    "<style>\n"
    ":root { color-scheme: light; }\n"
    "body { margin: 0; background: #f3f1ec; color: #1f2328; font: 16px/1.5 system-ui, sans-serif; }\n"
    "header, section { max-width: 1500px; margin: 0 auto; padding: 0 24px; }\n"
    "header { padding-top: 24px; }\n"
    "h1 { font-size: 2rem; margin: 0 0 .25em; }\n"
    "h2 { font-size: 1.4rem; margin: 1.6em 0 .2em; padding-bottom: .2em; border-bottom: 1px solid #d0ccc4; }\n"
    "section > p, header > p { max-width: 60em; margin: .3em 0 1em; }\n"
    ".grid { display: grid; gap: 20px; grid-template-columns: repeat(auto-fill, minmax(min(100%, 440px), 1fr)); }\n"
    "figure { margin: 0; background: #fff; border-radius: 8px; overflow: hidden;"
    " box-shadow: 0 1px 3px rgba(0, 0, 0, .18); }\n"
    "figure img { display: block; width: 100%; height: auto; background: #403830; }\n"
    "figure img.small { image-rendering: pixelated; }\n"
    "figcaption { padding: 10px 14px 12px; }\n"
    "figcaption h3 { margin: 0 0 .2em; font-size: 1.05rem; }\n"
    "figcaption p { margin: 0 0 .4em; }\n"
    "details { font-size: .85rem; color: #444; margin-top: .3em; }\n"
    "summary { cursor: pointer; color: #245; }\n"
    "pre { margin: .4em 0; padding: 8px; background: #f6f5f1; border: 1px solid #e2ded6; border-radius: 4px;"
    " overflow-x: auto; font-size: .8rem; line-height: 1.35; }\n"
    ".missing { padding: 14px; color: #a00; }\n"
    "</style>\n";

}  // namespace

void Gallery::Section(const std::string& title, const std::string& text) {
  sections_.push_back(Heading{title, text});
}

void Gallery::Add(const std::string& label, const std::string& file, const std::string& caption, Render render,
                  const std::string& code) {
  Step& step = NewStep(label, file, caption, code);
  // A step has either render or shoot set; RunStep and WriteIndex tell a movie from a still by
  // whether shoot is set.
  step.render = std::move(render);
}

void Gallery::AddMovie(const std::string& label, const std::string& file, const std::string& caption, Shoot shoot,
                       const std::string& code) {
  Step& step = NewStep(label, file, caption, code);
  step.shoot = std::move(shoot);
}

// The reference points into steps_ and holds until the next step is added, so callers fill in
// their callback at once.
Gallery::Step& Gallery::NewStep(const std::string& label, const std::string& file, const std::string& caption,
                       const std::string& code) {
  Step step;
  // Index of the latest section, so Section must be called before the steps that belong to it.
  // Before the first section this is -1, which WriteIndex shows without a heading.
  step.section = static_cast<int>(sections_.size()) - 1;
  step.label = label;
  step.file = file;
  step.caption = caption;
  step.code = code;
  steps_.push_back(std::move(step));
  return steps_.back();
}

void Gallery::Montage(const std::string& file, std::vector<Tile> tiles, int columns, int factor) {
  montage_ = file;
  tiles_ = std::move(tiles);
  // Values below 1 become 1, as both are used as divisors when the montage is made.
  columns_ = columns > 0 ? columns : 1;
  factor_ = factor > 0 ? factor : 1;
}

// Answers -1 for a step the montage does not use, and RunStep then keeps no copy of its picture. A
// still's tile therefore needs a frame of 0 or more too, though the number is otherwise unused for
// it. If several tiles name the same file, the first one's frame counts.
int Gallery::PosterFrame(const std::string& file) const {
  for (const Tile& tile : tiles_) {
    if (tile.file == file) return tile.frame;
  }
  return -1;
}

bool Gallery::WriteMontage(std::string& error) const {
  constexpr int kGap = 6;
  std::vector<KaSurface> reduced(tiles_.size());
  int width = 0, height = 0;
  for (std::size_t k = 0; k < tiles_.size(); ++k) {
    const Step* found = nullptr;
    for (const Step& step : steps_) {
      if (step.file == tiles_[k].file && step.poster && !step.poster->IsEmpty()) found = &step;
    }
    if (!found || !Reduce(*found->poster, factor_, reduced[k])) {
      error = "no picture of " + tiles_[k].file + " for the montage";
      return false;
    }
    width = std::max(width, reduced[k].Width());
    height = std::max(height, reduced[k].Height());
  }
  const int columns = std::min(columns_, int(tiles_.size()));
  const int rows = (int(tiles_.size()) + columns - 1) / columns;
  KaSurface sheet;
  if (tiles_.empty() || !sheet.Allocate(kGap + columns * (width + kGap), kGap + rows * (height + kGap), KaSurface::RGB_32) ||
      !KaFillRect(sheet, CRect(0, 0, sheet.Width(), sheet.Height()), 0x00ECF1F3)) {
    error = "out of memory";
    return false;
  }
  for (std::size_t k = 0; k < tiles_.size(); ++k) {
    if (!KaBlit(reduced[k], CRect(0, 0, reduced[k].Width(), reduced[k].Height()), sheet,
                kGap + int(k) % columns * (width + kGap), kGap + int(k) / columns * (height + kGap))) {
      error = "the montage's tiles could not be copied";
      return false;
    }
  }
  return SavePng(dir_ + "/" + montage_ + ".png", sheet, error);
}

bool Gallery::RunStep(Step& step, std::string& error) {
  const int poster = PosterFrame(step.file);
  if (step.shoot) {
    WebpMovie movie;
    movie.KeepFrame(poster);
    if (!step.shoot(movie, error)) return false;
    if (poster >= 0) {
      step.poster = std::make_shared<KaSurface>();
      if (!KaConvertSurface(movie.Kept(), movie.Kept().Format(), *step.poster)) step.poster.reset();
    }
    if (!movie.Write(dir_ + "/" + step.file + ".webp", error)) return false;
    step.width = movie.Width();
    step.height = movie.Height();
    step.frames = movie.Frames();
    step.stored = movie.StoredFrames();
    step.durationMs = movie.DurationMs();
    return true;
  }
  KaSurface picture;
  if (!step.render(picture, error) || !SavePng(dir_ + "/" + step.file + ".png", picture, error)) return false;
  if (poster >= 0) {
    step.poster = std::make_shared<KaSurface>();
    if (!KaConvertSurface(picture, picture.Format(), *step.poster)) step.poster.reset();
  }
  step.width = picture.Width();
  step.height = picture.Height();
  return true;
}

// One failed step does not stop the rest; it is counted and shown on the page as not rendered. A
// failed montage adds one more to the count, so the result can exceed StepCount().
int Gallery::Run(const std::string& title, const std::string& intro) {
  int failed = 0;
  const int total = StepCount();
  for (int i = 0; i < total; ++i) {
    Step& step = steps_[i];
    std::printf("[%d/%d] %s\n", i + 1, total, step.label.c_str());
    // Shows the progress line before a long step starts, even when output is buffered.
    std::fflush(stdout);
    std::string error;
    const bool done = RunStep(step, error);
    step.note = note_ ? note_() : std::string();
    if (!done) {
      std::fprintf(stderr, "kafx-gallery: %s: %s\n", step.label.c_str(), error.empty() ? "failed" : error.c_str());
      ++failed;
      continue;
    }
    step.done = true;
  }
  // Needs the posters of the finished steps, so it cannot run earlier.
  if (!montage_.empty()) {
    std::string error;
    if (!WriteMontage(error)) {
      std::fprintf(stderr, "kafx-gallery: the montage: %s\n", error.c_str());
      ++failed;
    }
  }
  const std::string index = dir_ + "/index.html";
  if (!WriteIndex(index, title, intro)) {
    std::fprintf(stderr, "kafx-gallery: cannot write %s\n", index.c_str());
    return -1;
  }
  return failed;
}

bool Gallery::FindCode(const std::string& name, Quote& quote) const {
  if (codeDir_.empty() || name.empty()) return false;
  std::error_code failure;
  std::vector<std::string> sources;
  // With the error code, a folder that cannot be opened gives no entries instead of throwing, and
  // nothing is quoted.
  for (const auto& entry : std::filesystem::directory_iterator(codeDir_, failure)) {
    if (entry.path().extension() == ".cpp") sources.push_back(entry.path().filename().string());
  }
  // Directory order is unspecified; sorting makes the same file win on each run if two hold a
  // block of the same name.
  std::sort(sources.begin(), sources.end());
  for (const std::string& source : sources) {
    const std::vector<std::string> lines = Lines(codeDir_ + "/" + source);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (Trimmed(lines[i]) != "// code: " + name) continue;
      std::size_t end = i + 1;
      while (end < lines.size() && Trimmed(lines[end]) != "// end code") ++end;
      // A block that is empty or has no end marker stops the whole search, even if a later file
      // has a good one.
      if (end == lines.size() || end == i + 1) return false;
      // Drop the indentation the lines share.
      std::size_t indent = std::string::npos;
      for (std::size_t k = i + 1; k < end; ++k) {
        // Blank lines are left out, or an empty one would bring the shared indentation down to
        // nothing.
        if (!Trimmed(lines[k]).empty()) indent = std::min(indent, lines[k].find_first_not_of(" \t"));
      }
      quote.file = "examples/gallery/" + source;
      quote.first = int(i) + 2;
      quote.last = int(end);
      quote.text.clear();
      for (std::size_t k = i + 1; k < end; ++k) {
        // Blank lines no longer than the indentation become empty lines; the test also keeps
        // substr from starting past the end, which would throw.
        quote.text += (lines[k].size() > indent ? lines[k].substr(indent) : std::string()) + "\n";
      }
      return true;
    }
  }
  return false;
}

bool Gallery::WriteIndex(const std::string& path, const std::string& title, const std::string& intro) const {
  std::ostringstream page;
  page << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
       << "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
       << "<link rel=\"icon\" href=\"data:,\">\n<title>" << Escape(title)
       << "</title>\n"
       << kStyle << "</head>\n<body>\n<header>\n<h1>" << Escape(title) << "</h1>\n<p>" << Escape(intro)
       << "</p>\n"
       // scripts/demo puts the playground (web/) beside this page.
       << "<p><a href=\"play.html\">The playground</a>: the effects live in this browser, built for "
          "WebAssembly, over the landscape or a picture of yours.</p>\n</header>\n";
  int section = -2;
  bool open = false;
  for (const Step& step : steps_) {
    if (step.section != section) {
      section = step.section;
      if (open) page << "</div>\n</section>\n";
      page << "<section>\n";
      if (section >= 0) {
        page << "<h2>" << Escape(sections_[section].title) << "</h2>\n<p>" << Escape(sections_[section].text)
             << "</p>\n";
      }
      page << "<div class=\"grid\">\n";
      open = true;
    }
    page << "<figure>";
    const std::string file = step.file + (step.shoot ? ".webp" : ".png");
    if (step.done) {
      // Small pictures are shown enlarged, pixels kept square and sharp.
      page << "<img src=\"" << Escape(file) << "\" width=\"" << step.width << "\" height=\"" << step.height
           << "\"" << (step.width < 440 ? " class=\"small\"" : "") << " alt=\"" << Escape(step.label) << "\""
           << (step.shoot ? " data-frames=\"" + std::to_string(step.stored) + "\"" : std::string()) << ">";
    } else {
      page << "<div class=\"missing\">not rendered</div>";
    }
    page << "<figcaption><h3>" << Escape(Title(step.label)) << "</h3><p>" << Escape(step.caption) << "</p>";
    Quote quote;
    if (FindCode(step.code, quote)) {
      page << "<details><summary>The code: " << Escape(quote.file) << ", lines " << quote.first << " to "
           << quote.last << "</summary><pre><code>" << Escape(quote.text) << "</code></pre></details>";
    }
    std::string figures;
    if (step.done) {
      std::error_code failure;
      const std::uintmax_t bytes = std::filesystem::file_size(dir_ + "/" + file, failure);
      figures = Escape(file) + ": " + std::to_string(step.width) + " x " + std::to_string(step.height) + " pixels";
      if (step.shoot) {
        const int each = step.frames > 0 ? step.durationMs / step.frames : 0;
        figures += ", " + std::to_string(step.frames) + " frames of " + std::to_string(each) + " ms (" +
                   Num(each > 0 ? 1000.0 / each : 0) + " a second), looping every " +
                   Num(step.durationMs / 1000.0) + " s";
        if (step.stored != step.frames) {
          figures += " (" + std::to_string(step.stored) + " frames in the file: a frame that repeats the one "
                     "before is stored once, shown for longer)";
        }
      }
      if (!failure) figures += ", " + Kilobytes(bytes);
      figures += ".";
    }
    if (!step.note.empty()) {
      const std::string all = step.shoot ? "All " + std::to_string(step.frames) + " frames together. " : "";
      figures += (figures.empty() ? "" : "<br>") + Escape(all + step.note);
    }
    if (!figures.empty()) {
      page << "<details><summary>Technical figures</summary><p>" << figures << "</p></details>";
    }
    page << "</figcaption></figure>\n";
  }
  if (open) page << "</div>\n</section>\n";
  page << "</body>\n</html>\n";
  std::FILE* out = std::fopen(path.c_str(), "w");
  if (!out) return false;
  const std::string text = page.str();
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  return std::fclose(out) == 0 && written;
}
