#include "StlExport.h"
