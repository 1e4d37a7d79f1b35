from typing import Any, Callable, Iterable, List, Optional

def map_problems(func: Callable[..., Any], problems: Iterable[Any], workers: Optional[int] = None,
                 progress: Optional[bool] = None) -> List[Any]: ...
