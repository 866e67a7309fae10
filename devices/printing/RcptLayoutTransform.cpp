#include "RcptLayoutTransform.h"
