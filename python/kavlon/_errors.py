"""The package's errors, one hierarchy: every error kavlon raises for a reason
of its own is a KavlonError, and also the builtin exception it resembles, so
that `except ValueError` and `except kavlon.KavlonError` both catch it:

    KavlonError
      InfoFailedError          (OSError)     status -1 of Info
      LFEModeInvalidError      (ValueError)  status -400 of LFEQall
      LFEDivisorTooSmallError  (ValueError)  status -500 of LFEQall
      ModeNotIntegralError     (ValueError)  a mode of 1.5, NaN, inf
      ArgumentTypeError        (TypeError)   an argument that is no real number
      ArgumentOverflowError    (OverflowError) an integer beyond a double
      UnitError                (ValueError)  a quantity of another dimension
      UncertaintyError         (ValueError)  an input kavlon.uncertainty refuses
      KavlonRangeError         (ValueError)  an input out of range under strict()

and one warning, KavlonRangeWarning (a UserWarning): an input out of range
(a negative pressure, a temperature below 0 K, rh above 1), computed as
given.

A status error carries the code; every error names the function.  Their
module is kavlon, where users meet them."""

STATUS_OK = 0
STATUS_INFO_FAILED = -1
STATUS_LFE_MODE_INVALID = -400
STATUS_LFE_DIVISOR_TOO_SMALL = -500

_NO_LABEL = object()


def _where(index, label):
    text = ""
    if index is not None:
        text += " at index %s" % (index,)
    if label is not _NO_LABEL:
        text += ", label %r" % (label,)
    return text


class KavlonError(Exception):
    """The base of every error of the package; raised itself for a non-zero
    status of the library that has no class of its own.  code: the status
    (int; None for the errors of arguments), function:
    the export that returned it; for an array call, index: the first failing
    element (a tuple, in the C order of the whole result) and count: the
    number of failing elements (None for a scalar call); for pandas objects
    also label: the first failing element's index label (for a DataFrame,
    the pair (row label, column label)).  Pickles (multiprocessing,
    concurrent.futures, dask's process and distributed schedulers)."""

    name = "status"

    def __init__(self, code, function, index=None, count=None, label=_NO_LABEL):
        self.code = code
        self.function = function
        self.index = index
        self.count = count
        self._label = label
        super().__init__(self._message())

    @property
    def label(self):
        """The index label of the first failing element of a pandas object,
        else None."""
        return None if self._label is _NO_LABEL else self._label

    def _message(self):
        text = "%s returned %s (%d)" % (self.function, self.name, self.code)
        text += _where(self.index, self._label)
        if self.count is not None:
            text += " (%d element%s failed)" % (self.count, "" if self.count == 1 else "s")
        return text

    def __reduce__(self):
        label = () if self._label is _NO_LABEL else (self._label,)
        return type(self), (self.code, self.function, self.index, self.count) + label


class InfoFailedError(KavlonError, OSError):
    """Info: the library's path or version information could not be read (-1)."""
    name = "StatusInfoFailed"


class LFEModeInvalidError(KavlonError, ValueError):
    """LFEQall: the calibration mode is neither 0 nor 1 (-400)."""
    name = "StatusLFEModeInvalid"


class LFEDivisorTooSmallError(KavlonError, ValueError):
    """LFEQall: |d| < 2**-52 or d is NaN (-500)."""
    name = "StatusLFEDivisorTooSmall"


for _c in (KavlonError, InfoFailedError, LFEModeInvalidError, LFEDivisorTooSmallError):
    _c.__module__ = "kavlon"
del _c

ERRORS = {
    STATUS_INFO_FAILED: InfoFailedError,
    STATUS_LFE_MODE_INVALID: LFEModeInvalidError,
    STATUS_LFE_DIVISOR_TOO_SMALL: LFEDivisorTooSmallError,
}


def fail(code, function, index=None, count=None, label=_NO_LABEL):
    raise ERRORS.get(code, KavlonError)(code, function, index, count, label)


def relabel(e, label):
    """e again, with the label of its index."""
    return type(e)(e.code, e.function, e.index, e.count, label)


class ModeNotIntegralError(KavlonError, ValueError):
    """A calibration mode that is not integral (1.5, NaN, inf): a ValueError
    that keeps the value and the index, so that the pandas path can add the
    label."""

    code = count = None

    def __init__(self, function, value, index=None, label=_NO_LABEL):
        self.function, self.value, self.index, self._label = function, value, index, label
        Exception.__init__(self, "kavlon.%s: mode must be integral (0 or 1), not %r%s"
                           % (function, value, _where(index, label)))

    @property
    def label(self):
        return None if self._label is _NO_LABEL else self._label

    def __reduce__(self):
        label = () if self._label is _NO_LABEL else (self._label,)
        return type(self), (self.function, self.value, self.index) + label


class _ArgumentError(KavlonError):
    """An argument refused before anything is computed; function and
    argument name it."""

    code = index = count = None

    def __init__(self, message, function=None, argument=None):
        self.function, self.argument, self._label = function, argument, _NO_LABEL
        Exception.__init__(self, message)

    def __reduce__(self):
        return type(self), (str(self), self.function, self.argument)


class ArgumentTypeError(_ArgumentError, TypeError):
    """An argument that is no real number, or no array of them: a string,
    None, a complex number, an object, a bool as the mode, a dtype the
    ufuncs have no loop for."""


class ArgumentOverflowError(_ArgumentError, OverflowError):
    """An integer argument too large for a double (10**400)."""


class UnitError(_ArgumentError, ValueError):
    """A quantity (pint, or an xarray variable with attrs["units"]) whose
    unit has not the dimension of the argument's (metres for T)."""


class UncertaintyError(KavlonError, ValueError):
    """An input of kavlon.uncertainty that the engine refuses (an
    uncertainty that is negative, NaN or infinite, contradicting
    correlations, ...), the input named in the message.  Raised by the
    compiled engine kavlon._unc too, with (text, index of the input) as its
    arguments before kavlon.uncertainty names the input."""

    code = function = index = count = None

    def __init__(self, *args):
        self._label = _NO_LABEL
        Exception.__init__(self, *args)

    def __reduce__(self):
        return type(self), self.args


UncertaintyError.__module__ = "kavlon.uncertainty"
class KavlonRangeError(_ArgumentError, ValueError):
    """An input out of range (the warning KavlonRangeWarning's case) under
    kavlon.strict(), or humidity.density(strict=True)."""


class KavlonRangeWarning(UserWarning):
    """An input out of range (a negative pressure, a temperature below 0 K,
    rh above 1; in hPa, degC and percent for the practical-unit functions),
    or a state outside the range of a formula it passed through: computed
    as given."""


KavlonRangeError.__module__ = KavlonRangeWarning.__module__ = "kavlon"
ModeNotIntegralError.__module__ = _ArgumentError.__module__ = "kavlon"
ArgumentTypeError.__module__ = ArgumentOverflowError.__module__ = UnitError.__module__ = "kavlon"


def argument_type_error(function, argument, what):
    """The ArgumentTypeError of an argument that is no real number."""
    return ArgumentTypeError("kavlon.%s: argument %s must hold real numbers, not %s" % (function, argument, what),
                             function, argument)


def argument_overflow_error(function, argument, x=None):
    if x is None:
        text = "kavlon.%s: argument %s holds an integer too large for a double" % (function, argument)
    else:
        text = "kavlon.%s: argument %s is too large for a double (%r)" % (function, argument, x)
    return ArgumentOverflowError(text, function, argument)


def bool_mode_error(function):
    return ArgumentTypeError("kavlon.%s: mode must be an integer (0 or 1), not bool" % function, function, "mode")
