// The published picture's sizes and frame rates offered by the settings page, and how their texts read.
#pragma once

int OutputResolutionCount();
const char* OutputResolutionText(int index);  // "320x240"; null outside the table
// The width and height of entry index ("%dx%d"); false outside the table.
bool OutputResolution(int index, int& width, int& height);

int OutputFrameRateCount();
const char* OutputFrameRateText(int index);  // "25 fps"; null outside the table
// The rate of entry index ("%d %s"); 0 outside the table.
int OutputFrameRate(int index);
