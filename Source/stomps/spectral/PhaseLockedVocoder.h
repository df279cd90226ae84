#pragma once

#include "stomps/spectral/FrequencySpectrumProcessor.h"

namespace Tavrin
{

// Shifts pitch by the ratio r: each spectrum is split into regions around its peaks (mode 0)
// or around log-spaced bands (mode 1), every region moves by its peak's shift, and the bins
// of a region keep their phases locked to the rotation of the peak, accumulated frame by frame.
template <typename T>
class PhaseLockedVocoder : public FrequencySpectrumProcessor<T>
{
public:
    enum Mode
    {
        PeakRegions = 0,
        BandRegions = 1
    };

    PhaseLockedVocoder (int frameSize, int hopSize, int padding, float sampleRate);
    ~PhaseLockedVocoder() override = default;

    // Installs a copy of another vocoder: settings, arrays and state (allocates as needed).
    PhaseLockedVocoder& operator= (const PhaseLockedVocoder& other);
    PhaseLockedVocoder (const PhaseLockedVocoder&) = delete;

    // Sizes the region arrays, computes the band edges and resets the phasors.
    void prepare() override;

    void setPitchRatio (T ratio) noexcept { pitchRatio = ratio; }
    T getPitchRatio() const noexcept { return pitchRatio; }
    void setMode (int newMode) noexcept { mode = newMode; }
    int getMode() const noexcept { return mode; }
    void setMerging (bool on) noexcept { merge = on; }
    // The number of bands asked for at the next prepare, and the most peaks kept in mode 0.
    void setRegionCapacity (int capacity) noexcept { regionCapacity = capacity < 2 ? 2 : capacity; }
    int getRegionCount() const noexcept { return regionCount; }
    const SampleVector<int>& getBandEdges() const noexcept { return bandEdges; }
    // Region i runs from boundary i - 1 (0 for the first) to boundary i (B for the last).
    int getRegionStart (int i) const noexcept { return i == 0 ? 0 : boundaries[static_cast<std::size_t> (i - 1)]; }
    int getRegionEnd (int i) const noexcept
    {
        return i == regionCount - 1 ? this->numBins : boundaries[static_cast<std::size_t> (i)];
    }
    int getPeakBin (int i) const noexcept { return peakBins[static_cast<std::size_t> (i)]; }

protected:
    void processSpectrum (typename FrequencySpectrumProcessor<T>::Spectrum& input,
                          typename FrequencySpectrumProcessor<T>::Spectrum& output, int bins) override;
    // Four steps: the bins' powers and phases, the regions, the resynthesis of the regions
    // below and above a split by their work.
    int getSpectrumSteps() const override { return 4; }
    void processSpectrumStep (int step, typename FrequencySpectrumProcessor<T>::Spectrum& input,
                              typename FrequencySpectrumProcessor<T>::Spectrum& output, int bins) override;
    void onReset() override;

private:
    T power (int k) const noexcept { return powerSpectrum[static_cast<std::size_t> (k + 2)]; }
    void analysePowers (typename FrequencySpectrumProcessor<T>::Spectrum& input, int begin, int end);
    void analysePhases (typename FrequencySpectrumProcessor<T>::Spectrum& input, int begin, int end,
                        bool withPowers = true);
    int splitRegions (int bins) const noexcept;
    void analysePeakRegions (int bins);
    void findBandBoundaries (int bins);
    void findBandPeaks (int bins);
    void mergeStrays (int bins);
    int climb (int start, int bins, int& recorded);
    void locatePeaks (int first, int last);
    void resynthesise (const typename FrequencySpectrumProcessor<T>::Spectrum& input,
                       typename FrequencySpectrumProcessor<T>::Spectrum& output, int first, int last, int bins);

    T pitchRatio = T (0.5);
    T phaseConstant = 0;
    int mode = BandRegions;
    bool merge = true;
    int regionCapacity = 500;
    int regionCount = 0;
    int frameCounter = 0;
    T frameRatio = T (0.5); // the ratio and mode of the frame in work, taken at its first step
    int frameMode = BandRegions;
    int middleRegion = 0;             // the first region the last step resynthesises
    SampleVector<T> powerSpectrum;    // B + 4: two zero guards each side
    SampleVector<T> amplitudes;       // square roots of the powers, same layout
    SampleVector<int> peakBins;       // one per region
    SampleVector<int> peakCandidates; // mode 0; the frame's climbed bins in mode 1
    SampleVector<int> climbTargets;   // where a climb from each bin ends, this frame; else -1
    SampleVector<int> bandEdges;
    SampleVector<int> boundaries;
    SampleVector<T> peakPositions; // fractional bins
    SampleVector<double> peakLogs; // locatePeaks' scratch: two per new peak
    SampleVector<T> uniquePositions;
    SampleVector<T> phasorRe, phasorIm;
};

extern template class PhaseLockedVocoder<double>;

} // namespace Tavrin
