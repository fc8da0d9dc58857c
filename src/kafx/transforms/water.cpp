#include "kafx/transforms/water.h"

#include <cstdint>

namespace {

// Source shift of each band of 4 rows: a triangle wave.
constexpr int kWave[8] = {3, 2, 1, 0, 0, 1, 2, 3};

constexpr int kPeriod = 32;  // rows: 8 bands of 4

// Phase in 0..31, whatever a caller stored in it.
int Reduce(std::int64_t phase) { return static_cast<int>(((phase % kPeriod) + kPeriod) % kPeriod); }

}  // namespace

KaWater::KaWater(const CRect& area, DWORD interval) : PIXEL_OP<CPoint>(area), Phase(0), Interval(interval) {
  CreateBuffer();
  Fill();
}

void KaWater::ShiftPhase() {
  if (!Clock.HasElapsed(Interval)) return;
  Phase = Reduce(std::int64_t(Phase) + 1);
  Fill();
  if (Buffer) Buffer->Rewritten();
  Broadcast(0);
}

void KaWater::Fill() {
  PIXEL_OP_BUFFER<CPoint>* buffer = Buffer.get();
  if (!buffer) return;
  const int width = buffer->cx;
  const int phase = Reduce(Phase);
  for (int i = 0; i < width; ++i) {
    CPoint* cells = buffer->Columns[i];
    for (int j = 0; j < buffer->cy; ++j) {
      const int shift = kWave[((phase + j % kPeriod) / 4) % 8];
      // The last columns repeat the Area's last one where the shift pushes
      // them past it.
      const int x = i + shift < width ? i + shift : width - 1;
      cells[j] = CPoint(x, j);
    }
  }
}
