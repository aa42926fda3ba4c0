"""viruraz-sweep: parameter studies with viruraz-batch, on this machine or through Slurm.

    values   numbers, ranges and lists of an axis
    study    a study, its file, its expansion into cases and their commands
    files    bounded reads and whole writes of the study folder's files
    cases    case folders, what is done, the study's lock, one run of a case
    pool     the local backend
    slurm    the Slurm backend
    gather   sweep.csv and sweep.json
    plots    St and Cd against Re
    cli      the command line
    reference  the published figures the plots and validation/validate.py compare with

The names below are the package's interface for scripts (validation/validate.py) and tests.
"""

from .cases import (CASES_FILE, RECORD_FILE, STDERR_FILE, is_done, load_cases,  # noqa: F401
                    record_of)
from .cli import (build_parser, check_options, expand, gather, main,  # noqa: F401
                  runner_defaults, task_main)
from .files import read_json, write_json  # noqa: F401
from .gather import FIGURE_COLUMNS, write_tables  # noqa: F401
from .plots import plots_anywhere  # noqa: F401
from .slurm import slurm_seconds  # noqa: F401
from .study import CHECKPOINT_FILE, OUTPUTS  # noqa: F401
from .values import StudyError, parse_values  # noqa: F401
from .version import VERSION  # noqa: F401
