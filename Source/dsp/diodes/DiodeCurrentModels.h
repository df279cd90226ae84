#pragma once

namespace Tavrin
{

// Shockley diode parameters, in this order in every model.
struct DiodeParameters
{
    double saturationCurrent; // Is, amperes
    double exponent;          // a = 1 / (n * Vt), 1/V
    double conductance;       // G, siemens, a linear leakage in parallel
};

// Current through a diode branch as a function of its terminal voltages va and vb,
// working on v = vb - va, with the derivatives a Newton solver needs.
class DiodeCurrentModel
{
public:
    virtual ~DiodeCurrentModel() = default;
    virtual const DiodeParameters* parameters() const noexcept = 0;
    virtual double current (double va, double vb) const noexcept = 0;
    virtual double derivativeFirst (double va, double vb) const noexcept = 0;  // di/dva
    virtual double derivativeSecond (double va, double vb) const noexcept = 0; // di/dvb
    // All three with one exponential.
    virtual void evaluate (double va, double vb, double& i, double& didva, double& didvb) const noexcept = 0;
};

// The parameter block shared by the Shockley models.
class ShockleyParametersHolder : public DiodeCurrentModel
{
public:
    const DiodeParameters* parameters() const noexcept override { return &params; }

protected:
    explicit ShockleyParametersHolder (DiodeParameters p) noexcept : params (p) {}
    DiodeParameters params;
};

class ShockleyDiodeCurrentModel : public ShockleyParametersHolder
{
public:
    explicit ShockleyDiodeCurrentModel (DiodeParameters p) noexcept : ShockleyParametersHolder (p) {}

    double current (double va, double vb) const noexcept override;
    double derivativeFirst (double va, double vb) const noexcept override;
    double derivativeSecond (double va, double vb) const noexcept override;
    void evaluate (double va, double vb, double& i, double& didva, double& didvb) const noexcept override;
};

// Two identical diodes in antiparallel.
class ShockleySymmetricAntiparallelDiodesCurrentModel : public ShockleyParametersHolder
{
public:
    explicit ShockleySymmetricAntiparallelDiodesCurrentModel (DiodeParameters p) noexcept : ShockleyParametersHolder (p)
    {
    }

    double current (double va, double vb) const noexcept override;
    double derivativeSecond (double va, double vb) const noexcept override;
    double derivativeFirst (double va, double vb) const noexcept override;
    void evaluate (double va, double vb, double& i, double& didva, double& didvb) const noexcept override;
};

// An antiparallel pair whose reverse branch has half the exponent; the two linear
// conductances together make 1.5 G.
class ShockleyAsymmetricAntiparallelDiodesCurrentModel : public ShockleyParametersHolder
{
public:
    explicit ShockleyAsymmetricAntiparallelDiodesCurrentModel (DiodeParameters p) noexcept
        : ShockleyParametersHolder (p)
        , reverseExponent (p.exponent / 2.0)
        , reverseConductance (1.5 * p.conductance)
    {
    }

    double current (double va, double vb) const noexcept override;
    double derivativeSecond (double va, double vb) const noexcept override;
    double derivativeFirst (double va, double vb) const noexcept override;
    void evaluate (double va, double vb, double& i, double& didva, double& didvb) const noexcept override;

    double getReverseExponent() const noexcept { return reverseExponent; }
    double getReverseConductance() const noexcept { return reverseConductance; }

private:
    double reverseExponent;
    double reverseConductance;
};

class AntiparallelDiodesCurrentModel
{
public:
    virtual ~AntiparallelDiodesCurrentModel() = default;
    virtual const DiodeParameters* parameters() const noexcept = 0;
    virtual void evaluateSymmetric (double va, double vb, double& i, double& didva, double& didvb) const noexcept = 0;
    virtual void evaluateAsymmetric (double va, double vb, double& i, double& didva, double& didvb) const noexcept = 0;
};

class ShockleyAntiparallelDiodesCurrentModel : public AntiparallelDiodesCurrentModel
{
public:
    ShockleyAntiparallelDiodesCurrentModel (DiodeParameters symmetricParameters,
                                            DiodeParameters asymmetricParameters) noexcept
        : symmetric (symmetricParameters)
        , asymmetric (asymmetricParameters)
    {
    }

    const DiodeParameters* parameters() const noexcept override { return symmetric.parameters(); }

    void evaluateSymmetric (double va, double vb, double& i, double& didva, double& didvb) const noexcept override
    {
        symmetric.evaluate (va, vb, i, didva, didvb);
    }

    void evaluateAsymmetric (double va, double vb, double& i, double& didva, double& didvb) const noexcept override
    {
        asymmetric.evaluate (va, vb, i, didva, didvb);
    }

private:
    ShockleySymmetricAntiparallelDiodesCurrentModel symmetric;
    ShockleyAsymmetricAntiparallelDiodesCurrentModel asymmetric;
};

// The models shared by the pedal circuits, built on first use and never changed.
const ShockleyDiodeCurrentModel& getSharedShockleyDiode();
const ShockleyAntiparallelDiodesCurrentModel& getSharedAntiparallelDiodes();
const ShockleySymmetricAntiparallelDiodesCurrentModel& getSharedSymmetricAntiparallelDiodes();
const ShockleyAsymmetricAntiparallelDiodesCurrentModel& getSharedAsymmetricAntiparallelDiodes();

} // namespace Tavrin
