/*
 * Loads a cabinet folder and reports refusal only when the named cabinet is null and not marked
 * Loaded.
 */
#include "neural_tracer/training/NeuralTraceCabinetManager.h"

bool cabinetPackRefused (const Tavrin::File& folder, const char* name)
{
    Tavrin::NeuralTraceCabinetManager cabinets (folder);
    return cabinets.getCabinet (name) == nullptr
           && cabinets.getLoadState (name) != Tavrin::NeuralTraceCabinetManager::LoadState::Loaded;
}
