// A photo with a bubble lens and a light over it: photo <in> <out.png>.
#include <cstdio>

#include "kafx/kafx.h"

int main(int argc, char** argv) {
  KaSurface photo;
  KaImageError error;
  if (argc == 3 && KaLoadImage(argv[1], photo, &error)) {
    KaSurface frame = photo.Copy();
    const int w = photo.Width(), h = photo.Height();
    KaBubble lens(CRect(w / 2 - h / 4, h / 4, w / 2 + h / 4, h * 3 / 4), 0.5f);  // a square lens
    KaLightBulb light(CPoint(w / 2, h / 2), h / 3, 100, 0x00FFFFFF);
    KaTransformPainter().Paint(lens, photo, frame);
    KaLightingPainter().Paint(light, frame);
    if (KaSavePng(argv[2], frame, &error)) return 0;
  }
  std::fprintf(stderr, "photo: %s\n", argc == 3 ? error.Message : "usage: photo <in> <out.png>");
  return 1;
}
