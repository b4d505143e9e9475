#pragma once
// The closed relief solid built from a picture and the plate's parameters.
