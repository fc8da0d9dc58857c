#pragma once

// kafx: per-pixel effects for 2D games. This header includes every public
// header of the library.

// Platform: the version, value types, the tick source, surfaces, device
// contexts, device bitmaps and their objects, global memory blocks,
// executors and the thread pool.
#include "kafx/platform/device_bitmap.h"
#include "kafx/platform/device_context.h"
#include "kafx/platform/executor.h"
#include "kafx/platform/export.h"
#include "kafx/platform/gdi_object.h"
#include "kafx/platform/global_memory.h"
#include "kafx/platform/surface.h"
#include "kafx/platform/thread_pool.h"
#include "kafx/platform/types.h"
#include "kafx/platform/tick_source.h"
#include "kafx/platform/version.h"

// Base: events, rectangles and regions, lists, strings, rounding, stopwatch,
// the file service and the display's pixel format.
#include "kafx/base/event.h"
#include "kafx/base/file_service.h"
#include "kafx/base/ka_string.h"
#include "kafx/base/list.h"
#include "kafx/base/pixel_formats.h"
#include "kafx/base/region.h"
#include "kafx/base/rounding.h"
#include "kafx/base/tick_count.h"

// Framework: pixel operations, shared result buffers, operation lists.
#include "kafx/framework/buffers.h"
#include "kafx/framework/op_list.h"
#include "kafx/framework/pixel_op.h"

// Transforms.
#include "kafx/transforms/bubble.h"
#include "kafx/transforms/buffered_transform.h"
#include "kafx/transforms/droplet.h"
#include "kafx/transforms/identity.h"
#include "kafx/transforms/right_angle_bend.h"
#include "kafx/transforms/rotation.h"
#include "kafx/transforms/transform.h"
#include "kafx/transforms/transform_list.h"
#include "kafx/transforms/water.h"
#include "kafx/transforms/z_rotation.h"

// Lighting.
#include "kafx/lighting/buffered_lighting_effect.h"
#include "kafx/lighting/light_bulb.h"
#include "kafx/lighting/lighting_effect.h"
#include "kafx/lighting/lighting_list.h"

// Trajectories.
#include "kafx/trajectories/bounce_drop.h"
#include "kafx/trajectories/orbit.h"
#include "kafx/trajectories/straight_line.h"
#include "kafx/trajectories/straight_line_smooth.h"
#include "kafx/trajectories/trajectory.h"

// Colour tools, drawing primitives, surface operations (blit, convert, fill,
// colour key, alpha blend, stretch) and their device-context forms.
#include "kafx/tools/color_tools.h"
#include "kafx/tools/device_blits.h"
#include "kafx/tools/primitives.h"
#include "kafx/tools/surface_ops.h"

// Image files and bitmaps.
#include "kafx/images/bmp_file.h"
#include "kafx/images/compatible_bitmap.h"
#include "kafx/images/image_dimensions.h"
#include "kafx/images/image_file.h"
#include "kafx/images/rgb_image_pointer.h"

// Painting: the paint protocol run for the application, transforms and
// lighting effects drawn onto surfaces, and the region to repaint.
#include "kafx/paint/lighting_painter.h"
#include "kafx/paint/paint_stats.h"
#include "kafx/paint/rect_set.h"
#include "kafx/paint/repaint_tracker.h"
#include "kafx/paint/transform_painter.h"
