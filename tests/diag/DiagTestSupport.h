#pragma once
// Values several diagnostics tests share: the window's read of the live block,
// and the series and start time the trend tests use.
#include "common/FrameBytes.h"

#include <QtGlobal>

#include <cstddef>

namespace diagtest {

// The live block's read: 50 registers from 32101.
inline const frames::Bytes readLive = frames::rtu("01 03 7D 65 00 32");

// TTrendSeries indices.
inline constexpr std::size_t mainsHz = 12; // 32148
inline constexpr std::size_t speed = 17;   // 32117
inline constexpr std::size_t battery = 19; // 32120

// A trend's start, on a round minute.
inline constexpr qint64 t0 = 1'772'355'600'000;

} // namespace diagtest
