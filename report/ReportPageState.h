#pragma once
// The page that report objects are laid out on or drawn on, shared by every print object of one
// report (in its layout context).
namespace torvo
{

struct ReportPageState {
    float longSide = 297.0f;  // mm
    float shortSide = 210.0f; // mm
    float leftMargin = 10.0f;
    float topMargin = 10.0f;
    int landscape = 0;
    float titleHeightPortrait = 0.0f;
    float titleHeightLandscape = 0.0f;
    int rotatePictures = 0;
    // The clip of the table cell being drawn, on the physical portrait sheet; all 0 outside cells.
    float cellClipX = 0, cellClipY = 0, cellClipWidth = 0, cellClipHeight = 0;

    // First free y on a page of the current orientation: below the page title.
    float Top() const { return landscape ? titleHeightLandscape : titleHeightPortrait; }
};

} // namespace torvo
