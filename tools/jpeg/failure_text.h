// The words for the decoder's reasons for refusing a file.
#pragma once
#include "jpeg.h"

// One phrase, lower case, no full stop: "progressive JPEG is not supported ...".
const char* failureText(JPEG_Failure failure);
