#pragma once

// The gallery: a list of steps, each rendering one picture or one moving
// picture, run in order with progress on standard output. Pictures are
// written as PNG files, moving pictures as animated WebP files, and
// index.html shows each in a grid with its caption, the lines of code that
// made it and, folded away, the painters' figures.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kafx/kafx.h"
#include "webp_writer.h"

class Gallery {
 public:
  // Renders a picture into the surface it is given; false (with a message
  // in error) when it cannot.
  using Render = std::function<bool(KaSurface& picture, std::string& error)>;
  // Adds the frames of a moving picture to the movie it is given.
  using Shoot = std::function<bool(WebpMovie& movie, std::string& error)>;

  // codeDir: where the gallery's sources are, to quote the lines each step
  // names; empty to quote nothing.
  Gallery(std::string outputDir, std::string codeDir) : dir_(std::move(outputDir)), codeDir_(std::move(codeDir)) {}

  // Asked after every step that succeeded; what it answers goes with the
  // step's technical figures.
  void SetNoteSource(std::function<std::string()> source) { note_ = std::move(source); }

  // Starts a section of the page: a heading and a line of explanation.
  void Section(const std::string& title, const std::string& text);

  // Adds a picture: label is its title and what the progress line names,
  // file the PNG's name without extension, caption what the page says
  // under it, code the name of the block of lines that made it (between
  // "// code: NAME" and "// end code" in a source of the gallery; empty for
  // none).
  void Add(const std::string& label, const std::string& file, const std::string& caption, Render render,
           const std::string& code = "");
  // Adds a moving picture, written as FILE.webp.
  void AddMovie(const std::string& label, const std::string& file, const std::string& caption, Shoot shoot,
                const std::string& code);

  // After the run, writes FILE.png: a picture of each named step (a still,
  // or the given frame of a moving picture) reduced by factor, in rows of
  // columns. The README shows it.
  struct Tile {
    std::string file;
    int frame;
  };
  void Montage(const std::string& file, std::vector<Tile> tiles, int columns, int factor);

  // Runs every step, writes the files and index.html. Answers the number
  // of steps that failed (each is reported on standard error), or -1 when
  // the page itself cannot be written.
  int Run(const std::string& title, const std::string& intro);

  int StepCount() const { return static_cast<int>(steps_.size()); }

 private:
  struct Step {
    int section = -1;
    std::string label;
    std::string file;
    std::string caption;
    std::string code;
    Render render;
    Shoot shoot;
    bool done = false;
    int width = 0;
    int height = 0;
    int frames = 0;
    int stored = 0;
    int durationMs = 0;
    std::string note;
    std::shared_ptr<KaSurface> poster;  // kept for the montage
  };
  struct Heading {
    std::string title;
    std::string text;
  };
  struct Quote {
    std::string file;
    int first = 0;
    int last = 0;
    std::string text;
  };

  // A step of the current section, render and shoot left empty.
  Step& NewStep(const std::string& label, const std::string& file, const std::string& caption,
                const std::string& code);
  bool RunStep(Step& step, std::string& error);
  bool FindCode(const std::string& name, Quote& quote) const;
  int PosterFrame(const std::string& file) const;
  bool WriteMontage(std::string& error) const;
  bool WriteIndex(const std::string& path, const std::string& title, const std::string& intro) const;

  std::string dir_;
  std::string codeDir_;
  std::function<std::string()> note_;
  std::vector<Heading> sections_;
  std::vector<Step> steps_;
  std::string montage_;
  std::vector<Tile> tiles_;
  int columns_ = 1;
  int factor_ = 1;
};
