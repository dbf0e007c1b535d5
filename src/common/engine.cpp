/*
 * Holds the engine's single shared machine record and scratch text buffer.
 */
#include "common/engine.h"

EngineInfo engine;
uint8_t textBuffer[TEXT_BUFFER_SIZE];
