#pragma once
// The classic panel's menu strip without its window: eight cells in two rows of four, each showing
// one page of the model's page table, the cell a point falls in, the neighbours the panel's
// previous and next buttons step to, and the caption's text number and font size.
#include "screens/AScanView.h"

#include <array>
#include <cstddef>

namespace torvo
{

inline constexpr int kMenuCellCount = 8;

// Caption text numbers in cell order: "BASICS", "PULSER", "RECEIVER", "GATE A", "GATE B",
// "ALARM", "DAC/TCG", "MEASURE".
inline constexpr std::array<int, kMenuCellCount> kMenuCaptionTexts = {185, 186, 187, 63, 64, 188, 189, 190};

using MenuCells = std::array<ClipRect, kMenuCellCount>;

// Cells for a client of `width` x `height`: columns of width / 4, the last one taking what is left
// over; the top row is height / 2 high, the bottom row takes what is left over.
MenuCells ComputeMenuCells(int width, int height);

// The first cell, in cell order, that holds the point; -1 when none does.
int MenuCellAt(const MenuCells& cells, int x, int y);

// Whether `cell` names one of the eight cells.
bool IsMenuCell(int cell);

// The cell before and after `cell`, wrapping round: 0 goes back to 7, 7 on to 0. Anything that
// is not a cell steps to cell 0.
int PreviousMenuCell(int cell);
int NextMenuCell(int cell);

// The captions' em size in pixels: half the client height.
double MenuFontPixels(int height);

} // namespace torvo
