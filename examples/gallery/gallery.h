#pragma once

// The gallery: a list of steps, each rendering one picture, run in order
// with progress on standard output; every picture is written as a PNG file
// and shown with its caption in index.html.

#include <functional>
#include <string>
#include <vector>

#include "kafx/kafx.h"

class Gallery {
 public:
  // Renders a picture into the surface it is given; false (with a message
  // in error) when it cannot.
  using Render = std::function<bool(KaSurface& picture, std::string& error)>;

  explicit Gallery(std::string outputDir) : dir_(std::move(outputDir)) {}

  // Asked after every step that succeeded; what it answers is added to the
  // step's caption.
  void SetNoteSource(std::function<std::string()> source) { note_ = std::move(source); }

  // Starts a section of the page: a heading and a line of explanation.
  void Section(const std::string& title, const std::string& text);

  // Adds a step: label is what the progress line names, file the PNG's name
  // without extension, caption what the page says under the picture.
  void Add(const std::string& label, const std::string& file, const std::string& caption, Render render);

  // Runs every step, writes the PNG files and index.html. Answers the
  // number of steps that failed (each is reported on standard error), or -1
  // when the page itself cannot be written.
  int Run(const std::string& title, const std::string& intro);

  int StepCount() const { return static_cast<int>(steps_.size()); }

 private:
  struct Step {
    int section;
    std::string label;
    std::string file;
    std::string caption;
    Render render;
    bool done = false;
    int width = 0;
    int height = 0;
  };
  struct Heading {
    std::string title;
    std::string text;
  };

  bool WriteIndex(const std::string& path, const std::string& title, const std::string& intro) const;

  std::string dir_;
  std::function<std::string()> note_;
  std::vector<Heading> sections_;
  std::vector<Step> steps_;
};
